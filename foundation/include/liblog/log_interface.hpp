#pragma once

#include <string>

namespace tarvolin::monitoring_modules::liblog {

// The numbers are what the framework library's loggers receive; they must not change.
enum class severity : int {
    emergency = 0,
    error = 3,
    informational = 6,
    debug = 7,
};

class log_interface {
public:
    virtual ~log_interface() = default;

    // Writes one line as given.
    virtual void log(severity level, const std::string& text) = 0;
};

}  // namespace tarvolin::monitoring_modules::liblog
