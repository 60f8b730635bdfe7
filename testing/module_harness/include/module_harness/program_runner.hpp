#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::module_harness {

struct program_result {
    int exit_code = -1;  // -1 when the program did not exit normally
    int signal = 0;      // the signal that ended it, else 0
    bool timed_out = false;
    // The child's peak resident set in KiB (wait4's ru_maxrss). posix_spawn lets the child share
    // this process's memory until exec, so it is never below this process's own peak.
    long peak_memory_kib = 0;
    std::string out;
    std::string err;
};

// Changes to this process's environment for the child: a value sets the variable, nullopt
// removes it.
using environment_changes = std::map<std::string, std::optional<std::string>>;

// Runs `argv` (argv[0] a path) with standard input from /dev/null, collects both output streams
// and waits for it; a program still running after `timeout` is killed. Throws
// exceptions::program_error when it cannot be started.
program_result run_program(const std::vector<std::string>& argv,
                           const environment_changes& changes = {},
                           std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace tarvolin::monitoring_modules::module_harness
