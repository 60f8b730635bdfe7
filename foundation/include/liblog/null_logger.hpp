#pragma once

#include <liblog/log_interface.hpp>

#include <memory>

namespace tarvolin::monitoring_modules::liblog {

// A logger that discards everything.
class null_logger final : public log_interface {
public:
    // The one process-wide instance; it lives until static destruction.
    static std::shared_ptr<log_interface> get_singleton();

    void log(severity level, const std::string& text) noexcept override;
};

}  // namespace tarvolin::monitoring_modules::liblog
