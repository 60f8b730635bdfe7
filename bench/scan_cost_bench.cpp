// CPU per scan and per meta-scan of the module in this process, over memory transports that serve
// a tree's bodies without sockets, next to the floor: parsing the bodies of the same distinct
// resources once with nlohmann-json. Each iteration runs the operation and then its floor, each
// timed by this thread's CPU clock, so that both see the same state of a shared machine and their
// ratio holds even where the absolute times drift. Also how the cost grows with the number of
// drives and volumes.
#include <bench_support/generated_tree.hpp>
#include <bench_support/in_process_module.hpp>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace bs = tarvolin::monitoring_modules::bench_support;
using bs::metascan_of;

constexpr int SENSOR_ID = 1;

fs::path small_tree() {
    return fs::path(MODULE_SOURCE_DIR) / "testing/trees/small";
}

fs::path mockup(const std::string& name) {
    return fs::path(MODULE_MOCKUP_DIR) / name;
}

// One operation on one tree: the module set up for it, and the distinct resources one run reads.
struct operation {
    std::string kind;  // a sensor kind or a meta-scan name
    bool is_sensor = false;
    std::unique_ptr<bs::in_process_module> module;
    std::vector<std::string> resources;  // distinct, in the order first read
    std::size_t requests = 0;            // of one run

    // Not inlined, so that a profiler can count exactly what one run costs.
    [[gnu::noinline]] void run_operation() {
        if (is_sensor) {
            module->scan(SENSOR_ID);
        } else {
            module->run_metascan(kind);
        }
    }
};

// The floor of one run: each body parsed once. Not inlined, for the same reason.
[[gnu::noinline]] void parse_floor(const std::vector<const std::string*>& bodies) {
    for (const auto* body : bodies) {
        auto document = nlohmann::json::parse(*body);
        benchmark::DoNotOptimize(document);
    }
}

// Builds the module for the tree; a sensor is created from the first meta-scan entry and scanned
// once, so that its resource client exists, as it does for every scan after the first. One more
// run records the requests of a run.
operation prepare(const std::string& kind, const fs::path& tree) {
    operation op;
    op.kind = kind;
    op.is_sensor = kind.ends_with("_sensor");
    op.module = std::make_unique<bs::in_process_module>(tree);
    if (op.is_sensor) {
        const auto entries = op.module->metascan(metascan_of(kind));
        if (entries.empty()) {
            throw bs::bench_error(kind + ": the meta-scan found nothing on " + tree.string());
        }
        op.module->create_sensor(SENSOR_ID, kind, entries.front());
        op.module->scan(SENSOR_ID);
    } else {
        // Reads the tree's files into memory, outside the counted runs.
        op.module->run_metascan(kind);
    }
    op.module->take_requests();
    op.run_operation();
    const auto requested = op.module->take_requests();
    op.requests = requested.size();
    std::set<std::string> seen;
    for (const auto& resource : requested) {
        if (seen.insert(resource).second) {
            op.resources.push_back(resource);
        }
    }
    op.module->record_requests(false);
    return op;
}

// Operations are prepared once per process, on first use; main() releases them, the modules
// before the trees they read.
std::map<std::string, operation> operations;
std::map<std::size_t, std::unique_ptr<bs::generated_tree>> generated_trees;
bool failed = false;

void fail(benchmark::State& state, const std::exception& error) {
    failed = true;
    state.SkipWithError(error.what());
}

operation& prepared(const std::string& kind, const fs::path& tree) {
    const auto key = kind + "@" + tree.string();
    auto found = operations.find(key);
    if (found == operations.end()) {
        found = operations.emplace(key, prepare(kind, tree)).first;
    }
    return found->second;
}

void report_requests(benchmark::State& state, const operation& op, std::size_t requests) {
    state.counters["requests"] =
        benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
    state.counters["distinct"] = static_cast<double>(op.resources.size());
}

std::vector<const std::string*> bodies_of(const operation& op) {
    std::vector<const std::string*> bodies;
    for (const auto& resource : op.resources) {
        const auto* body = op.module->tree->body(resource);
        if (body == nullptr) {
            throw bs::bench_error(resource + ": not in the tree");
        }
        bodies.push_back(body);
    }
    return bodies;
}

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One operation and its floor, alternately.
void cost_and_floor(benchmark::State& state, const std::string& kind, const fs::path& tree) {
    try {
        auto& op = prepared(kind, tree);
        const auto bodies = bodies_of(op);
        std::size_t bytes = 0;
        for (const auto* body : bodies) {
            bytes += body->size();
        }
        op.module->take_requests();
        double cost = 0;
        double floor = 0;
        for (auto _ : state) {
            const double start = thread_cpu_seconds();
            op.run_operation();
            const double between = thread_cpu_seconds();
            parse_floor(bodies);
            const double end = thread_cpu_seconds();
            cost += between - start;
            floor += end - between;
        }
        report_requests(state, op, op.module->request_count());
        const auto per_iteration_us = [&](double seconds) {
            return benchmark::Counter(seconds * 1e6, benchmark::Counter::kAvgIterations);
        };
        state.counters["cost_us"] = per_iteration_us(cost);
        state.counters["floor_us"] = per_iteration_us(floor);
        state.counters["ratio"] = floor > 0 ? cost / floor : 0.0;
        state.counters["bytes"] = static_cast<double>(bytes);
    } catch (const std::exception& error) {
        fail(state, error);
    }
}

// The system health scan and the virtual disk meta-scan over trees of N drives and N volumes.
void growth(benchmark::State& state, const std::string& kind) {
    try {
        const auto count = static_cast<std::size_t>(state.range(0));
        auto& tree = generated_trees[count];
        if (!tree) {
            tree = std::make_unique<bs::generated_tree>(small_tree(), count);
        }
        auto& op = prepared(kind, tree->path());
        op.module->take_requests();
        for (auto _ : state) {
            op.run_operation();
        }
        report_requests(state, op, op.module->request_count());
        state.SetComplexityN(state.range(0));
    } catch (const std::exception& error) {
        fail(state, error);
    }
}

// Prints, after the usual table, each operation's CPU time against its floor, and the cost added
// per drive or volume between the sizes of each growth series. With --benchmark_repetitions the
// medians are shown.
class ratio_reporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const auto key = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[key] = figures_of(run);
            } else if (run.run_type == Run::RT_Iteration) {
                singles[key] = figures_of(run);
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        auto found = singles;
        for (const auto& [key, value] : medians) {
            found[key] = value;
        }
        std::printf("\n%-52s %9s %12s %12s %7s\n", "operation/tree", "requests", "cpu us", "floor us", "ratio");
        for (const auto& [name, f] : found) {
            if (name.starts_with("op/")) {
                std::printf("%-52s %9.0f %12.1f %12.1f %7.2f\n", name.substr(3).c_str(), f.requests, f.cost_us,
                            f.floor_us, f.ratio);
            }
        }
        for (const auto* series : {"growth/system_health_sensor/", "growth/virtual_disk_metascan/"}) {
            const auto at = [&](int n) {
                const auto entry = found.find(series + std::to_string(n));
                return entry == found.end() ? -1.0 : entry->second.cpu_us;
            };
            const double t1 = at(1), t10 = at(10), t100 = at(100);
            if (t1 < 0 || t10 < 0 || t100 < 0) {
                continue;
            }
            std::printf("%s  1: %.1f us  10: %.1f us  100: %.1f us  per item 1->10: %.2f us  10->100: %.2f us\n",
                        series, t1, t10, t100, (t10 - t1) / 9.0, (t100 - t10) / 90.0);
        }
        std::fflush(stdout);
    }

private:
    struct figures {
        double cpu_us = 0;
        double cost_us = 0;
        double floor_us = 0;
        double ratio = 0;
        double requests = 0;
    };

    static double counter(const Run& run, const char* name) {
        const auto found = run.counters.find(name);
        return found == run.counters.end() ? 0.0 : found->second.value;
    }

    static figures figures_of(const Run& run) {
        return {run.GetAdjustedCPUTime(), counter(run, "cost_us"), counter(run, "floor_us"), counter(run, "ratio"),
                counter(run, "requests")};
    }

    std::map<std::string, figures> singles;
    std::map<std::string, figures> medians;
};

// --iterations=N fixes the iteration count of every benchmark, for profilers: a run under
// callgrind then counts N floors and N + 1 operations (the preparation runs one).
int fixed_iterations = 0;

benchmark::internal::Benchmark* with_iterations(benchmark::internal::Benchmark* registered) {
    registered->Unit(benchmark::kMicrosecond);
    return fixed_iterations > 0 ? registered->Iterations(fixed_iterations) : registered;
}

void register_operation(const std::string& kind, const fs::path& tree, const std::string& tree_name) {
    with_iterations(benchmark::RegisterBenchmark(("op/" + kind + "/" + tree_name).c_str(), cost_and_floor, kind, tree));
}

void register_all() {
    const std::vector<std::string> sensors{"power_supply_sensor", "system_health_sensor", "virtual_disk_sensor"};
    // Our own tree is always there, so that every operation runs even without the mockups.
    for (const auto& sensor : sensors) {
        register_operation(sensor, small_tree(), "small");
        register_operation(metascan_of(sensor), small_tree(), "small");
    }
    const std::vector<std::pair<std::string, std::string>> suited{
        {"power_supply_sensor", "dmtf/public-telemetry"},
        {"system_health_sensor", "hpe-cray/XL675d_A100"},
        {"virtual_disk_sensor", "dmtf/public-tower"}};
    for (const auto& [sensor, tree] : suited) {
        if (!fs::is_directory(mockup(tree))) {
            std::printf("skipped: %s (no mockup %s)\n", sensor.c_str(), mockup(tree).c_str());
            continue;
        }
        register_operation(sensor, mockup(tree), tree);
        register_operation(metascan_of(sensor), mockup(tree), tree);
    }
    for (const auto* kind : {"system_health_sensor", "virtual_disk_metascan"}) {
        with_iterations(benchmark::RegisterBenchmark((std::string{"growth/"} + kind).c_str(), growth, std::string{kind}))
            ->Arg(1)
            ->Arg(10)
            ->Arg(100)
            ->Complexity(benchmark::oN);
    }
}

}  // namespace

int main(int argc, char** argv) {
    constexpr std::string_view iterations_flag = "--iterations=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with(iterations_flag)) {
            fixed_iterations = std::stoi(std::string{arg.substr(iterations_flag.size())});
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    register_all();
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    operations.clear();
    generated_trees.clear();
    return failed ? 1 : 0;
}
