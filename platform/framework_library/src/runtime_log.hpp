#pragma once

#include <liblog/log_interface.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::module {
class service_container;
}

namespace tarvolin::monitoring_modules::libzorihelper::logging {

// Forwards each line to the host as a "log" message through the container's message service.
// It holds the container weakly (the container may hold it) and never throws: a line that cannot
// be delivered is dropped.
class runtime_log final : public liblog::log_interface {
public:
    runtime_log(std::weak_ptr<module::service_container> container, std::uint64_t number);

    void log(liblog::severity level, const std::string& text) noexcept override;

    // Tells this logger's lines apart from those of other loggers.
    std::uint64_t number() const noexcept { return logger_number; }

private:
    std::weak_ptr<module::service_container> container;
    std::uint64_t logger_number;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::logging
