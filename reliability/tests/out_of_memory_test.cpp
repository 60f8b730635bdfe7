// Running out of memory never ends the host: allocations refused at many points of every kind of
// call through the exports, each in a child process of its own; and a child whose address space
// a hostile server fills. The call ends with its error result (or, where not even that could be
// built, the export's error code), never with std::terminate or a crash, and never with a result
// that differs from the undisturbed one without saying so.
#include <fake_redfish/fake_redfish_server.hpp>
#include <fake_redfish/fault_rule.hpp>
#include <libresthelper/settings.hpp>
#include <module_harness/module_library.hpp>
#include <module_harness/settings_block.hpp>
#include <test_peers/allocation_control.hpp>
#include <test_peers/child_process.hpp>
#include <test_peers/thread_stopwatch.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <execinfo.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::monitoring_modules {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace keys = module_harness::setting_keys;

// What the module sent, recorded by a host callback whose own allocations are never refused. Long
// log lines (the "Response: " lines of large bodies) are not kept.
std::vector<std::string>* sent = nullptr;

void record(std::uint64_t, void* data, unsigned size) {
    const test_peers::unrefused_allocations exempt;
    const std::string_view message(static_cast<const char*>(data), size);
    if (message.size() > 65536 && message.starts_with(R"({"type":"log")")) {
        return;
    }
    sent->emplace_back(message);
}

fake_redfish::server_options small_tree_server() {
    fake_redfish::server_options options;
    options.tree = std::filesystem::path(RELIABILITY_SOURCE_DIR) / "testing/trees/small";
    return options;
}

// The module loaded with dlopen and initialised with the recording callback, and the fake server
// on our small tree.
class host final {
public:
    host() : library(REDFISH_MODULE_PATH), server(small_tree_server()) {
        sent = &messages;
        EXPECT_EQ(library.initialize_module(0x0a110c, record), 0);
    }
    ~host() {
        library.cleanup_module();
        sent = nullptr;
    }
    host(const host&) = delete;
    host& operator=(const host&) = delete;

    module_harness::settings_block block(const std::string& kind) const {
        auto block = module_harness::default_block(kind);
        block.set(keys::protocol, "http").set(keys::port, std::to_string(server.port()));
        return block;
    }

    // The sensor block of the first entry of the family's meta-scan.
    module_harness::settings_block sensor_block(const std::string& family) {
        messages.clear();
        library.execute_meta_scan(1, 1, block(family + "_metascan").serialize());
        auto sensor = block(family + "_sensor");
        for (const auto& message : messages) {
            const auto parsed = json::parse(message);
            if (parsed.at("type") == "meta_scan_result") {
                for (const auto& [key, value] : parsed.at("entries").at(0).at("settings").items()) {
                    sensor.set(key, value.get<std::string>());
                }
            }
        }
        return sensor;
    }

    std::vector<std::string> messages;
    module_harness::module_library library;
    fake_redfish::fake_redfish_server server;
};

// One call through an export with the settings block it is given (none for a scan), and the
// type of the one result it sends.
struct call_kind {
    std::string name;
    std::string result_type;
    std::function<int(host&, const std::string& block)> run;
    std::string block_kind;
};

// What a call returned and the results it sent.
struct outcome {
    int returned = -1;
    std::vector<json> results;
};

outcome call(host& h, const call_kind& kind, std::size_t fail_at, bool only_that_one) {
    h.messages.clear();
    h.messages.reserve(4096);
    const auto block = kind.block_kind.empty() ? std::string{} : h.block(kind.block_kind).serialize();
    outcome seen;
    if (fail_at > 0) {
        test_peers::fail_allocations(fail_at, only_that_one);
    }
    seen.returned = kind.run(h, block);
    test_peers::stop_failing_allocations();
    for (const auto& message : h.messages) {
        auto parsed = json::parse(message);
        if (parsed.at("type") == kind.result_type) {
            seen.results.push_back(std::move(parsed));
        }
    }
    return seen;
}

bool is_error_result(const json& result) {
    const auto type = result.at("type").get<std::string>();
    if (type == "check_result") {
        return !result.at("success").get<bool>();
    }
    if (type == "meta_scan_result") {
        return result.at("response_code") == 5 && result.at("entries").empty();
    }
    return result.at("response_code") == 3 && result.at("values").empty();
}

// Empty when the call under refused allocations ended as it may: with the export's error code
// and at most an error result, or with exactly one result that is an error or the undisturbed one.
std::string judge(const outcome& seen, const json& undisturbed) {
    if (seen.returned != 0 && seen.returned != 2) {
        return "returned " + std::to_string(seen.returned);
    }
    if (seen.results.size() > 1 || (seen.returned == 0 && seen.results.size() != 1)) {
        return std::to_string(seen.results.size()) + " results, returned " + std::to_string(seen.returned);
    }
    if (!seen.results.empty() && !is_error_result(seen.results.front()) && seen.results.front() != undisturbed) {
        return "a result that hides the failure: " + seen.results.front().dump();
    }
    return {};
}

// The allocation numbers to refuse: every one of the first few, then spread evenly to the end.
std::vector<std::size_t> points_over(std::size_t allocations, std::size_t spread) {
    std::set<std::size_t> points;
    for (std::size_t n = 1; n <= std::min<std::size_t>(8, allocations); ++n) {
        points.insert(n);
    }
    for (std::size_t i = 1; i <= spread; ++i) {
        points.insert(std::max<std::size_t>(1, allocations * i / spread));
    }
    return {points.begin(), points.end()};
}

std::vector<call_kind> call_kinds() {
    std::vector<call_kind> kinds{{"check", "check_result",
                                  [](host& h, const std::string& block) { return h.library.execute_check(1, block); },
                                  "redfish_check"}};
    for (const std::string family : {"power_supply", "system_health", "virtual_disk"}) {
        kinds.push_back({family + " meta-scan", "meta_scan_result",
                         [](host& h, const std::string& block) { return h.library.execute_meta_scan(2, 2, block); },
                         family + "_metascan"});
    }
    int sensor_id = 100;
    for (const std::string family : {"power_supply", "system_health", "virtual_disk"}) {
        // A first scan builds the sensor's client; a later one finds it and its connection.
        for (const bool later : {false, true}) {
            const int id = ++sensor_id;
            kinds.push_back({family + (later ? " later scan" : " first scan"), "sensor_scan_result",
                             [id](host& h, const std::string&) { return h.library.execute_sensor_scan(id); }, ""});
        }
    }
    return kinds;
}

// A child that ends in std::terminate shows where: the stack goes to standard error.
[[noreturn]] void print_stack_and_abort() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, 2);
    std::abort();
}

class out_of_memory_test : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the sanitizer's allocator stands in for operator new and keeps the address space";
#endif
        std::set_terminate(print_stack_and_abort);
    }
};

TEST_F(out_of_memory_test, refused_allocations_end_every_kind_of_call_with_its_error_result) {
    // RELIABILITY_OUT_OF_MEMORY=full refuses every allocation of every call in turn, some 36,000
    // children, a couple of minutes; otherwise 32 points per call and way of refusing.
    const char* size = std::getenv("RELIABILITY_OUT_OF_MEMORY");
    const bool every_point = size != nullptr && std::string_view(size) == "full";
    host h;
    // The sensors of the scans, the later ones scanned once already.
    int sensor_id = 100;
    for (const std::string family : {"power_supply", "system_health", "virtual_disk"}) {
        const auto block = h.sensor_block(family).serialize();
        ASSERT_EQ(h.library.create_sensor_instance(++sensor_id, block), 0);
        ASSERT_EQ(h.library.create_sensor_instance(++sensor_id, block), 0);
        ASSERT_EQ(h.library.execute_sensor_scan(sensor_id), 0);
    }

    for (const auto& kind : call_kinds()) {
        SCOPED_TRACE(kind.name);
        // The undisturbed call and how many allocations it makes, in a child like every other.
        std::size_t allocations = 0;
        json undisturbed;
        const auto clean = test_peers::run_in_child([&] {
            const auto before = test_peers::allocations();
            const auto seen = call(h, kind, 0, false);
            const auto made = test_peers::allocations() - before;
            return std::to_string(made) + "\n" + (seen.results.size() == 1 ? seen.results.front().dump() : "");
        });
        ASSERT_TRUE(clean.completed);
        allocations = std::stoull(clean.result.substr(0, clean.result.find('\n')));
        undisturbed = json::parse(clean.result.substr(clean.result.find('\n') + 1));
        ASSERT_FALSE(is_error_result(undisturbed)) << undisturbed.dump();

        std::size_t runs = 0;
        for (const bool only_that_one : {true, false}) {
            for (const auto n : points_over(allocations, every_point ? allocations : 24)) {
                SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) +
                             (only_that_one ? " refused alone" : " and every later one refused"));
                const auto child =
                    test_peers::run_in_child([&] { return judge(call(h, kind, n, only_that_one), undisturbed); });
                EXPECT_TRUE(child.completed) << "the child did not end normally";
                EXPECT_EQ(child.result, "");
                ++runs;
            }
        }
        std::printf("%-28s %7zu allocations, refused at %zu points\n", kind.name.c_str(), allocations, runs);
    }
}

// A "Vm...:  1234 kB" line of /proc/self/status, in bytes.
std::size_t status_bytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            return std::stoull(line.substr(field.size() + 1)) * 1024;
        }
    }
    return 0;
}

// The resource with a member of empty objects up to the body limit, about 36 times as large once
// read.
std::string padded(const std::filesystem::path& file) {
    std::ifstream in(file);
    const auto text = json::parse(in).dump();
    const std::size_t body_limit = 32 * 1024 * 1024;
    const auto count = (body_limit - text.size() - 16) / 3;
    std::string body = text.substr(0, text.size() - 1) + R"(,"Padding":[{})";
    body.reserve(body_limit);
    for (std::size_t i = 1; i < count; ++i) {
        body += ",{}";
    }
    return body + "]}";
}

std::int64_t milliseconds(std::chrono::nanoseconds time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

// More address space than the process holds when the call begins, so that reading one padded
// resource exhausts it before the reader's own limit of one document refuses it (which comes at
// some 128 MiB: the body, its copies and 64 MiB of document), whatever way the body arrives.
constexpr std::size_t headroom = std::size_t{64} << 20;

TEST_F(out_of_memory_test, a_server_whose_answers_fill_the_address_space_gets_the_error_result) {
    host h;
    const auto tree = std::filesystem::path(RELIABILITY_SOURCE_DIR) / "testing/trees/small";
    const auto power_sensor = h.sensor_block("power_supply").serialize();
    ASSERT_EQ(h.library.create_sensor_instance(7, power_sensor), 0);
    h.server.set_fault("/redfish/v1/Systems", {.body = padded(tree / "Systems/index.json")});
    h.server.set_fault("/redfish/v1/Chassis/1/Power", {.body = padded(tree / "Chassis/1/Power/index.json")});

    struct fill_case {
        std::string name;
        call_kind kind;
    };
    const std::vector<fill_case> cases{
        {"the check, its Systems collection padded", call_kinds()[0]},
        {"the system health meta-scan, its Systems collection padded", call_kinds()[2]},
        {"a power supply scan, its Power resource padded",
         {"scan", "sensor_scan_result", [](host& h, const std::string&) { return h.library.execute_sensor_scan(7); },
          ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto child = test_peers::run_in_child([&] {
            const rlimit limit{status_bytes("VmSize") + headroom, RLIM_INFINITY};
            ::setrlimit(RLIMIT_AS, &limit);
            const test_peers::thread_stopwatch clock;
            const auto seen = call(h, c.kind, 0, false);
            const auto times = clock.read();
            json report{{"returned", seen.returned},
                        {"results", seen.results},
                        {"cpu_ms", milliseconds(times.running)},
                        {"blocked_ms", milliseconds(times.blocked())}};
            for (const auto& message : h.messages) {
                const auto parsed = json::parse(message);
                if (parsed.at("type") == "log" && parsed.at("severity") == 0) {
                    report["reason"] = parsed.at("text");
                }
            }
            return report.dump();
        });
        ASSERT_TRUE(child.completed) << "the child did not end normally";
        const auto report = json::parse(child.result);
        EXPECT_EQ(report.at("returned"), 0);
        ASSERT_EQ(report.at("results").size(), 1U);
        const auto& result = report.at("results").front();
        EXPECT_TRUE(is_error_result(result)) << result.dump();
        const auto text = result.contains("message") ? result.at("message").at("text").get<std::string>()
                                                     : report.value("reason", std::string{});
        // Memory ran out while the resource was read.
        EXPECT_TRUE(text.ends_with("std::bad_alloc")) << text;
        // Ten times the CPU time it takes here, optimised or not (docs/testing.md), and no wait for
        // the request time-out.
        const std::chrono::milliseconds cpu(report.at("cpu_ms").get<std::int64_t>());
        const std::chrono::milliseconds blocked(report.at("blocked_ms").get<std::int64_t>());
        EXPECT_LT(cpu, 2s);
        EXPECT_LT(blocked, libresthelper::DEFAULT_REQUEST_TIMEOUT);
        std::printf("%s: \"%s\" after %lld ms CPU, %lld ms blocked, peak resident growth %zu MiB\n", c.name.c_str(),
                    text.c_str(), static_cast<long long>(cpu.count()), static_cast<long long>(blocked.count()),
                    child.peak_growth_bytes.value_or(0) >> 20);
    }
}

}  // namespace
}  // namespace tarvolin::monitoring_modules
