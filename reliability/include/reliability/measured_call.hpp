#pragma once

#include <reliability/module_under_test.hpp>
#include <reliability/process_usage.hpp>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace tarvolin::monitoring_modules::reliability {

// One call made in a child process and measured there: the peak resident size above what the
// child held when the call began, and the CPU time of the thread that made it, which does all of
// the call's work, however busy the machine. The host side keeps no message above 64 KiB: copied
// and parsed, a long log line or a result of hundreds of megabytes would be the test's memory,
// not the module's. Under the sanitizers the call runs in the test process, unmeasured.
struct measured_call {
    bool completed = false;  // the child ended normally and reported
    int returned = -1;
    // The check's, meta-scan's or scan's result message, unless it was too large to keep.
    nlohmann::json result;
    // The size of that result and its response code, kept or not (-1: none was sent).
    std::size_t result_bytes = 0;
    int response_code = -1;
    std::size_t largest_message = 0;
    std::string reason;  // the first severity-0 log line, the check's reason
    std::chrono::milliseconds took{0};
    std::chrono::nanoseconds cpu{0};
    std::optional<std::size_t> peak_bytes;
};

// The CPU time a call may take: at least ten times what it takes here in an optimised build, and
// in a slow one: unoptimised or with the sanitizers, which make the same walk many times slower
// (docs/testing.md). Load on the machine does not move the figure; a call past its bound did more
// work than its limits allow.
inline std::chrono::milliseconds cpu_bound(std::chrono::milliseconds optimised, std::chrono::milliseconds slow) {
    return optimised_build() && !sanitized_build() ? optimised : slow;
}

measured_call measure_in_child(module_under_test& module, const std::function<call_record(module_under_test&)>& call);

}  // namespace tarvolin::monitoring_modules::reliability
