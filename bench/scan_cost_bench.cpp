// CPU per scan and per meta-scan of the module in this process, over memory transports that serve
// a tree's bodies without sockets, next to the floor: parsing the bodies of the same distinct
// resources once with nlohmann-json. Also how the cost grows with the number of drives and volumes.
#include <bench_support/generated_tree.hpp>
#include <bench_support/in_process_module.hpp>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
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
    return fs::path(MODULE_SHARED_DIR) / "mockups" / name;
}

// One operation on one tree: the module set up for it, and the distinct resources one run reads.
struct operation {
    std::string kind;  // a sensor kind or a meta-scan name
    bool is_sensor = false;
    std::unique_ptr<bs::in_process_module> module;
    std::vector<std::string> resources;  // distinct, in the order first read
    std::size_t requests = 0;            // of one run

    // Not inlined, so that a profiler can count exactly what one run costs (callgrind
    // --toggle-collect='*run_operation*').
    [[gnu::noinline]] void run_operation() {
        if (is_sensor) {
            module->scan(SENSOR_ID);
        } else {
            module->run_metascan(kind);
        }
    }
};

// The floor of one run: each body parsed once (callgrind --toggle-collect='*parse_floor*').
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

// Operations are prepared once per process, on first use, and shared by the cost and floor runs;
// main() releases them, the modules before the trees they read.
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

void cost(benchmark::State& state, const std::string& kind, const fs::path& tree) {
    try {
        auto& op = prepared(kind, tree);
        op.module->take_requests();
        for (auto _ : state) {
            op.run_operation();
        }
        report_requests(state, op, op.module->request_count());
    } catch (const std::exception& error) {
        fail(state, error);
    }
}

void floor(benchmark::State& state, const std::string& kind, const fs::path& tree) {
    try {
        auto& op = prepared(kind, tree);
        std::vector<const std::string*> bodies;
        std::size_t bytes = 0;
        for (const auto& resource : op.resources) {
            const auto* body = op.module->tree->body(resource);
            if (body == nullptr) {
                throw bs::bench_error(resource + ": not in the tree");
            }
            bodies.push_back(body);
            bytes += body->size();
        }
        for (auto _ : state) {
            parse_floor(bodies);
        }
        state.counters["bytes"] = static_cast<double>(bytes);
        state.counters["distinct"] = static_cast<double>(op.resources.size());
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
// medians are compared.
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
                medians[key] = run.GetAdjustedCPUTime();
            } else if (run.run_type == Run::RT_Iteration) {
                singles[key] = run.GetAdjustedCPUTime();
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        auto cpu_us = singles;
        for (const auto& [key, us] : medians) {
            cpu_us[key] = us;
        }
        std::printf("\n%-58s %12s %12s %7s\n", "operation/tree", "cpu us", "floor us", "ratio");
        for (const auto& [name, us] : cpu_us) {
            if (!name.starts_with("cost/")) {
                continue;
            }
            const auto floor_name = "floor/" + name.substr(5);
            const auto found = cpu_us.find(floor_name);
            if (found == cpu_us.end() || found->second <= 0) {
                continue;
            }
            std::printf("%-58s %12.1f %12.1f %7.2f\n", name.substr(5).c_str(), us, found->second, us / found->second);
        }
        for (const auto* series : {"growth/system_health_sensor/", "growth/virtual_disk_metascan/"}) {
            const auto at = [&](int n) {
                const auto found = cpu_us.find(series + std::to_string(n));
                return found == cpu_us.end() ? -1.0 : found->second;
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
    std::map<std::string, double> singles;
    std::map<std::string, double> medians;
};

// --iterations=N fixes the iteration count of every benchmark, for profilers: a run under
// callgrind then counts N runs (N + 1 of run_operation, whose preparation runs it once).
int fixed_iterations = 0;

benchmark::internal::Benchmark* with_iterations(benchmark::internal::Benchmark* registered) {
    registered->Unit(benchmark::kMicrosecond);
    return fixed_iterations > 0 ? registered->Iterations(fixed_iterations) : registered;
}

void register_operation(const std::string& kind, const fs::path& tree, const std::string& tree_name) {
    with_iterations(benchmark::RegisterBenchmark(("cost/" + kind + "/" + tree_name).c_str(), cost, kind, tree));
    with_iterations(benchmark::RegisterBenchmark(("floor/" + kind + "/" + tree_name).c_str(), floor, kind, tree));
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
