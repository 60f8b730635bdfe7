#pragma once

namespace tarvolin::monitoring_modules::host_cli {

// Exit statuses of module_host.
inline constexpr int exit_ok = 0;
inline constexpr int exit_module_failure = 1;  // an export returned non-zero, or a check failed
// Bad options, unreadable or invalid input files, or a call the module refused for a setting that
// module_host names.
inline constexpr int exit_usage = 64;
inline constexpr int exit_unavailable = 69;  // no module found, or it cannot be loaded
inline constexpr int exit_internal = 70;

}  // namespace tarvolin::monitoring_modules::host_cli
