#pragma once

#include <stdexcept>

namespace tarvolin::monitoring_modules::host_cli::exceptions {

// Wrong options or input files; reported with exit_usage.
class usage_error final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tarvolin::monitoring_modules::host_cli::exceptions
