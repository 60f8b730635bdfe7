// The built module as a host loads it (dlopen, the nine exports), against the fake Redfish server
// on loopback: requests per scan and meta-scan from the server's log, TCP connections per 100
// scans of one sensor, and 1,000 sensors scanned in turn (scans per second, peak memory per
// sensor, measured in child processes so that the server's memory stays out of the figures).
//
//   bench_module_driver [--quick] [--module PATH] [--sensors N] [--rounds R] [--scans S]
//                       [--only requests|connections|scale]
//
// Exits 1 when a figure misses its goal or an operation fails.
#include <bench_support/settings_blocks.hpp>

#include <fake_redfish/fake_redfish_server.hpp>
#include <fake_redfish/request_target.hpp>
#include <module_harness/module_library.hpp>

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Measures the loaded module one sensor-and-tree case at a time, in up to three sections that main
// picks. Each case gets its own server, takes the settings of the first meta-scan entry, creates
// sensors from them and scans these. Results do not come back as return values: the module hands
// them to a callback, which stores them in one global object, and the calling wrapper checks them
// there. The scale section does its module work in child processes running this same program,
// which report through a pipe. A missed goal only sets a flag and the run goes on, whereas an
// exception ends it with exit code 2.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace mm = tarvolin::monitoring_modules;
namespace bs = mm::bench_support;
using clock_type = std::chrono::steady_clock;

constexpr auto USER = "monitor";
constexpr auto PASSWORD_VARIABLE = "BENCH_REDFISH_PASSWORD";
constexpr auto DEFAULT_PASSWORD = "bench-pass";

struct options {
    bool quick = false;
    std::string module = REDFISH_MODULE_PATH;
    int sensors = 1000;
    int rounds = 3;  // the first round builds each sensor's client
    int scans = 100;
    std::string only;  // one section, or all when empty
};

struct tree_case {
    std::string sensor;
    std::string tree_name;
    fs::path tree;
};

// Changed only by miss() and never set back, so one missed goal anywhere decides the exit code at
// the end of main.
bool all_met = true;

// Records a missed goal without stopping, so that the remaining cases still print their figures.
void miss(const std::string& what) {
    all_met = false;
    std::printf("MISSED: %s\n", what.c_str());
}

// The server's credentials and the client's connection both take the password from here, so they
// agree. A scale child gets the same value because it is spawned with this process's environment.
std::string password() {
    const char* value = std::getenv(PASSWORD_VARIABLE);
    return value != nullptr ? value : DEFAULT_PASSWORD;
}

// The host side of the loaded module: counts messages, keeps the last result of each kind.
struct host_side {
    std::size_t messages = 0;
    std::string scan_result;
    std::string meta_scan_result;
};
// Global because host_callback is a plain function that gets no pointer to an object of ours. It
// therefore holds the results of one module at a time.
host_side host;

// Compares text instead of parsing: the type must be the first key, with no white space before it.
// The opening {"type":" is 9 characters long, hence the offset 9. The closing quote is checked
// too, so that a longer type name with the same beginning does not match. The order of the tests
// matters: each substr is reached only when the message is known to be long enough.
bool has_type(std::string_view message, std::string_view type) {
    return message.starts_with(R"({"type":")") && message.substr(9).starts_with(type) &&
           message.substr(9 + type.size()).starts_with("\"");
}

// The bytes are copied into the host's strings, so the results can be read after the callback has
// returned. Messages of other types are only counted.
void host_callback(std::uint64_t, void* data, unsigned size) {
    ++host.messages;
    const std::string_view message{static_cast<const char*>(data), size};
    if (has_type(message, "sensor_scan_result")) {
        host.scan_result.assign(message);
    } else if (has_type(message, "meta_scan_result")) {
        host.meta_scan_result.assign(message);
    }
}

// An empty string gives false, so a call that delivered no result message counts as failed. The
// comma in the pattern ends the number and requires another field after it.
bool succeeded(const std::string& result) {
    return result.find(R"("response_code":0,)") != std::string::npos;
}

// The module loaded and initialised for the life of the object.
class loaded_module final {
public:
    // When initialisation fails, the constructor throws and the destructor body does not run, so
    // cleanup_module is called only for a module that was initialised.
    explicit loaded_module(const std::string& path) : library(path) {
        if (library.initialize_module(1, &host_callback) != 0) {
            throw std::runtime_error("InitializeModule failed");
        }
    }
    // Runs before the library member is destroyed, so the cleanup export is called while the
    // library object still exists.
    ~loaded_module() { library.cleanup_module(); }
    loaded_module(const loaded_module&) = delete;
    loaded_module& operator=(const loaded_module&) = delete;

    std::vector<std::map<std::string, std::string>> metascan(const std::string& kind, const bs::connection& to) {
        const auto block = bs::settings_block_for(kind, {}, true, to);
        // Without this, the success message of an earlier meta-scan could pass for the result of
        // this one.
        host.meta_scan_result.clear();
        // Both the return code and the message must report success. The message is read right
        // after the call, so it has to have arrived by the time the export returns.
        if (library.execute_meta_scan(1, 1, block) != 0 || !succeeded(host.meta_scan_result)) {
            throw std::runtime_error(kind + " failed: " + host.meta_scan_result);
        }
        std::vector<std::map<std::string, std::string>> entries;
        const auto result = nlohmann::json::parse(host.meta_scan_result);
        for (const auto& entry : result.at("entries")) {
            // The conversion throws when a setting is not a string, which ends the program through
            // main's handler.
            entries.push_back(entry.at("settings").get<std::map<std::string, std::string>>());
        }
        return entries;
    }

    void create(int sensor_id, const std::string& kind, const std::map<std::string, std::string>& entry,
                const bs::connection& to) {
        if (library.create_sensor_instance(sensor_id, bs::settings_block_for(kind, entry, false, to)) != 0) {
            throw std::runtime_error(kind + ": CreateSensorInstance failed");
        }
    }

    // Clears the old result first and then applies the same double check as metascan(), so each
    // scan needs a fresh success message of its own.
    void scan(int sensor_id) {
        host.scan_result.clear();
        if (library.execute_sensor_scan(sensor_id) != 0 || !succeeded(host.scan_result)) {
            throw std::runtime_error("scan of sensor " + std::to_string(sensor_id) + " failed: " + host.scan_result);
        }
    }

    mm::module_harness::module_library library;
};

std::unique_ptr<mm::fake_redfish::fake_redfish_server> serve(const fs::path& tree) {
    mm::fake_redfish::server_options server;
    server.tree = tree;
    server.credentials = mm::fake_redfish::basic_credentials{USER, password()};
    // Idle connections of sensors waiting for their turn must not be closed between rounds.
    server.keep_alive_timeout = std::chrono::seconds(600);
    return std::make_unique<mm::fake_redfish::fake_redfish_server>(server);
}

bs::connection connection_to(const mm::fake_redfish::fake_redfish_server& server) {
    return {server.port(), USER, password()};
}

struct request_count {
    std::size_t requests = 0;
    std::size_t distinct = 0;
};

// Reads the log and then empties it, so successive calls each cover only the requests made in
// between. Paths that normalise to the same text count as one resource: four requests, two of them
// for the same resource, give 4 and 3.
request_count count_requests(mm::fake_redfish::fake_redfish_server& server) {
    const auto paths = server.requested_paths();
    std::set<std::string> resources;
    for (const auto& path : paths) {
        resources.insert(mm::fake_redfish::normalise_path(path));
    }
    server.clear_log();
    return {paths.size(), resources.size()};
}

void print_requests(const std::string& operation, const std::string& tree, const request_count& count) {
    std::printf("  %-42s %-24s %8zu %9zu\n", operation.c_str(), tree.c_str(), count.requests, count.distinct);
    // Distinct paths can never outnumber requests, so a difference means that some resource was
    // fetched more than once.
    if (count.requests != count.distinct) {
        miss(operation + " on " + tree + ": " + std::to_string(count.requests) + " requests for " +
             std::to_string(count.distinct) + " distinct resources");
    }
}

// Requests of the meta-scan, of a sensor's first scan (which builds its client) and of a later scan.
void requests_section(const options& opts, const std::vector<tree_case>& cases) {
    std::printf("\nRequests per operation (fake server log; goal: requests == distinct resources)\n");
    std::printf("  %-42s %-24s %8s %9s\n", "operation", "tree", "requests", "distinct");
    for (const auto& c : cases) {
        // Declared before the module, and so destroyed after it: the server is still there while
        // the module cleans up.
        const auto server = serve(c.tree);
        const auto to = connection_to(*server);
        loaded_module module(opts.module);
        const auto metascan = bs::metascan_of(c.sensor);
        server->clear_log();
        const auto entries = module.metascan(metascan, to);
        print_requests(metascan, c.tree_name, count_requests(*server));
        if (entries.empty()) {
            miss(metascan + " on " + c.tree_name + ": no entry");
            continue;
        }
        module.create(1, c.sensor, entries.front(), to);
        // Keeps requests made while creating the sensor, if there are any, out of the first scan's
        // figure.
        server->clear_log();
        module.scan(1);
        print_requests(c.sensor + " (first scan)", c.tree_name, count_requests(*server));
        // Needs no clearing beforehand, because count_requests() emptied the log after the first
        // scan.
        module.scan(1);
        const auto later = count_requests(*server);
        print_requests(c.sensor + " (later scan)", c.tree_name, later);
        if (c.sensor == "power_supply_sensor" && later.requests != 1) {
            miss("power_supply_sensor: " + std::to_string(later.requests) + " requests per scan, not 1");
        }
    }
}

void connections_section(const options& opts, const std::vector<tree_case>& cases) {
    std::printf("\nTCP connections for %d scans of one sensor (goal: 1)\n", opts.scans);
    std::printf("  %-24s %-24s %11s %9s\n", "sensor", "tree", "connections", "requests");
    for (const auto& c : cases) {
        const auto server = serve(c.tree);
        const auto to = connection_to(*server);
        loaded_module module(opts.module);
        const auto entries = module.metascan(bs::metascan_of(c.sensor), to);
        if (entries.empty()) {
            miss(c.sensor + " on " + c.tree_name + ": no meta-scan entry");
            continue;
        }
        module.create(1, c.sensor, entries.front(), to);
        // The goal of one connection leaves no room for the meta-scan's own, so the log is cleared
        // after it and the figures cover the scans alone.
        server->clear_log();
        for (int i = 0; i < opts.scans; ++i) {
            module.scan(1);
        }
        const auto connections = server->connection_count();
        std::printf("  %-24s %-24s %11zu %9zu\n", c.sensor.c_str(), c.tree_name.c_str(), connections,
                    server->requested_paths().size());
        if (connections != 1) {
            miss(c.sensor + " on " + c.tree_name + ": " + std::to_string(connections) + " connections");
        }
    }
}

// This process's peak resident set in KiB. VmHWM belongs to the address space, which exec
// replaces; getrusage's and wait4's ru_maxrss survive exec, so a child spawned by a large parent
// would report the parent's size.
long peak_rss_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            // Skips the six characters of the label; stol then passes over the blanks and stops at
            // the unit, so "VmHWM:   20480 kB" gives 20480.
            return std::stol(line.substr(6));
        }
    }
    throw std::runtime_error("no VmHWM in /proc/self/status");
}

// The child's side of the scale run: N sensors of one kind from the first meta-scan entry, then
// rounds of one scan of each in turn. Prints one JSON line with the timings.
int scale_child(const std::string& module_path, const std::string& kind, std::uint16_t port, int sensors,
                int rounds) {
    const bs::connection to{port, USER, password()};
    loaded_module module(module_path);
    const auto entries = module.metascan(bs::metascan_of(kind), to);
    if (entries.empty()) {
        throw std::runtime_error(kind + ": no meta-scan entry");
    }
    const auto start = clock_type::now();
    for (int id = 1; id <= sensors; ++id) {
        // All sensors share the first entry's settings and differ only in their id, so they read
        // the same resources and the cost per sensor is comparable.
        module.create(id, kind, entries.front(), to);
    }
    const auto created = clock_type::now();
    std::vector<double> round_seconds;
    for (int round = 0; round < rounds; ++round) {
        const auto round_start = clock_type::now();
        // Going through all sensors before repeating one leaves each sensor idle for the rest of
        // the round, as with a host that has many sensors to serve.
        for (int id = 1; id <= sensors; ++id) {
            module.scan(id);
        }
        round_seconds.push_back(std::chrono::duration<double>(clock_type::now() - round_start).count());
    }
    // Must stay a flat object: the parent looks for the last opening brace in the output, and a
    // nested object would make it start parsing in the middle. The peak is read here, after all
    // rounds, so it covers creation and scanning.
    const nlohmann::json line{{"create_seconds", std::chrono::duration<double>(created - start).count()},
                              {"round_seconds", round_seconds},
                              {"messages", host.messages},
                              {"peak_rss_kib", peak_rss_kib()}};
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
    return 0;
}

// Runs this program as a scale child and returns its output line.
nlohmann::json run_scale_child(const options& opts, const std::string& kind, std::uint16_t port, int sensors) {
    int out[2];
    if (::pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Seven entries in the order in which main reads them; main recognises a child by exactly this
    // count and the flag. Changes have to be made in both places.
    const std::vector<std::string> args{"/proc/self/exe",       "--scale-child",         opts.module,
                                        kind,                   std::to_string(port),    std::to_string(sensors),
                                        std::to_string(opts.rounds)};
    std::vector<char*> argv;
    for (const auto& arg : args) {
        // posix_spawn wants pointers to non-const characters but does not modify them. They point
        // into args, which must therefore stay alive and unchanged until the spawn.
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Makes the pipe the child's standard output, so its printf reaches the parent.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // posix_spawn returns the error number instead of setting errno, so the message is built from
    // the return value.
    if (spawned != 0) {
        ::close(out[0]);
        throw std::runtime_error(std::string{"posix_spawn failed: "} + std::strerror(spawned));
    }
    std::string output;
    char buffer[4096];
    // Reads to the end before waiting for the child; the other way round, a child that filled the
    // pipe would block and never exit. The end is only seen because the parent has already closed
    // its own write end.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    // The status is examined only after waitpid has succeeded. A child that was killed by a
    // signal, exited with a code other than 0 or printed no object counts as failed.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        output.rfind('{') == std::string::npos) {
        throw std::runtime_error("scale child for " + kind + " failed: " + output);
    }
    // Starts at the last opening brace, so anything printed ahead of the result line is ignored.
    return nlohmann::json::parse(output.substr(output.rfind('{')));
}

void scale_section(const options& opts, const std::vector<tree_case>& cases) {
    std::printf("\nScale: %d sensors created through the exports and scanned in turn, %d rounds "
                "(round 1 builds the clients)\n",
                opts.sensors, opts.rounds);
    std::printf("  %-22s %-22s %9s %11s %11s %10s %10s %11s\n", "sensor", "tree", "create/s", "1st scans/s",
                "scans/s", "peak 1 MiB", "peak N MiB", "KiB/sensor");
    for (const auto& c : cases) {
        const auto server = serve(c.tree);
        // The baseline: a process with a single sensor carries the same fixed memory for program
        // and module, which the subtraction below removes.
        const auto one = run_scale_child(opts, c.sensor, server->port(), 1);
        // Leaves the baseline run's connections out of the check at the end of this case.
        server->clear_log();
        const auto many = run_scale_child(opts, c.sensor, server->port(), opts.sensors);
        const auto connections = server->connection_count();
        const auto& rounds = many.at("round_seconds");
        double steady = 0;
        // Starts at 1 to leave out the first round, which is reported in a column of its own.
        for (std::size_t r = 1; r < rounds.size(); ++r) {
            steady += rounds[r].get<double>();
        }
        const double n = opts.sensors;
        // With 1,000 sensors and 3 rounds, 2,000 scans count towards the steady rate.
        const double steady_scans = n * static_cast<double>(rounds.size() - 1);
        const auto one_kib = one.at("peak_rss_kib").get<double>();
        const auto many_kib = many.at("peak_rss_kib").get<double>();
        // The baseline already contains one sensor, so the difference is spread over n - 1: with
        // 20,000 KiB for one and 59,960 KiB for 1,000 sensors, 39,960 / 999 gives 40 KiB each. The
        // lower bound of 1 avoids a division by zero when only one sensor is asked for.
        const double per_sensor_kib = (many_kib - one_kib) / std::max(1.0, n - 1);
        std::printf("  %-22s %-22s %9.0f %11.0f %11.0f %10.1f %10.1f %11.1f\n", c.sensor.c_str(),
                    c.tree_name.c_str(), n / many.at("create_seconds").get<double>(),
                    n / rounds[0].get<double>(), steady > 0 ? steady_scans / steady : 0.0,
                    one_kib / 1024.0, many_kib / 1024.0, per_sensor_kib);
        // The meta-scan's own client opens one connection besides one per sensor.
        if (connections != static_cast<std::size_t>(opts.sensors) + 1) {
            miss(c.sensor + ": " + std::to_string(connections) + " connections for " +
                 std::to_string(opts.sensors) + " sensors and the meta-scan");
        }
    }
}

// The small tree is used for each sensor kind without a check, while a mockup is added only if its
// folder exists. A skipped mockup is reported but is not a missed goal.
std::vector<tree_case> cases() {
    const fs::path small = fs::path(MODULE_SOURCE_DIR) / "testing/trees/small";
    const fs::path mockups = fs::path(MODULE_MOCKUP_DIR);
    std::vector<tree_case> found;
    for (const auto* sensor : {"power_supply_sensor", "system_health_sensor", "virtual_disk_sensor"}) {
        found.push_back({sensor, "small", small});
    }
    for (const auto& [sensor, tree] : std::vector<std::pair<std::string, std::string>>{
             {"power_supply_sensor", "dmtf/public-telemetry"},
             {"system_health_sensor", "hpe-cray/XL675d_A100"},
             {"virtual_disk_sensor", "dmtf/public-tower"}}) {
        if (fs::is_directory(mockups / tree)) {
            found.push_back({sensor, tree, mockups / tree});
        } else {
            std::printf("skipped: %s on %s (no mockup)\n", sensor.c_str(), tree.c_str());
        }
    }
    return found;
}

// Arguments take effect from left to right, so the position of --quick matters: "--quick --sensors
// 50" runs 50 sensors, "--sensors 50 --quick" runs 5.
options parse(int argc, char** argv) {
    options opts;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves the loop index past it, so that it is not read as an
        // option itself. Call it once per option.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::invalid_argument(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--quick") {
            opts.quick = true;
            opts.sensors = 5;
            opts.rounds = 2;
            opts.scans = 10;
        } else if (arg == "--module") {
            opts.module = value();
        } else if (arg == "--sensors") {
            opts.sensors = std::stoi(value());
        } else if (arg == "--rounds") {
            opts.rounds = std::stoi(value());
        } else if (arg == "--scans") {
            opts.scans = std::stoi(value());
        } else if (arg == "--only") {
            opts.only = value();
            if (opts.only != "requests" && opts.only != "connections" && opts.only != "scale") {
                throw std::invalid_argument("--only takes requests, connections or scale");
            }
        } else {
            throw std::invalid_argument("unknown argument " + arg);
        }
    }
    // Two rounds are the minimum because the steady rate leaves out the first one.
    if (opts.sensors < 1 || opts.rounds < 2 || opts.scans < 1) {
        throw std::invalid_argument("--sensors and --scans need at least 1, --rounds at least 2");
    }
    return opts;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Tested before parse(), which would reject the flag as unknown. An exception in a child
        // ends in the handler below with exit code 2, which the parent turns into a failure of its
        // own.
        if (argc == 7 && std::string_view{argv[1]} == "--scale-child") {
            return scale_child(argv[2], argv[3], static_cast<std::uint16_t>(std::stoi(argv[4])), std::stoi(argv[5]),
                               std::stoi(argv[6]));
        }
        const auto opts = parse(argc, argv);
        std::printf("module: %s\n", opts.module.c_str());
        const auto all = cases();
        const auto wanted = [&](const char* section) { return opts.only.empty() || opts.only == section; };
        if (wanted("requests")) {
            requests_section(opts, all);
        }
        if (wanted("connections")) {
            connections_section(opts, all);
        }
        if (wanted("scale")) {
            scale_section(opts, all);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_module_driver: %s\n", error.what());
        return 2;
    }
    std::printf("\n%s\n", all_met ? "All goals met." : "Some goals missed.");
    return all_met ? 0 : 1;
}
