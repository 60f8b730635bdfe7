#pragma once

#include "block_builder.hpp"
#include "command_line.hpp"

#include <ostream>

namespace tarvolin::monitoring_modules::host_cli {

// Loads the module, runs the command between InitializeModule and CleanupModule and returns the
// exit status. Throws exceptions::usage_error for bad input; loading failures are reported here.
int run_host(const options& parsed, std::ostream& out, std::ostream& err,
             const environment_reader& environment);

}  // namespace tarvolin::monitoring_modules::host_cli
