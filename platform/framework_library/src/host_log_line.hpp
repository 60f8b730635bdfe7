#pragma once

#include <liblog/log_interface.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::module {
class service_container;
}

namespace tarvolin::monitoring_modules::libzorihelper::logging::detail {

// Who wrote a line: the kind of log, the logger's number and, for a sensor log, the sensor.
struct log_source {
    const char* log;
    std::uint64_t logger;
    std::optional<int> sensor_id;
};

// Sends one line as a "log" message through the container's message service. Never throws: a
// line is dropped when the container is gone, has no message service or the send fails.
void forward_line(const std::weak_ptr<module::service_container>& container, const log_source& source,
                  liblog::severity level, const std::string& text) noexcept;

// Numbers for new loggers, increasing over the whole process from 1, never reused.
std::uint64_t next_logger_number() noexcept;

}  // namespace tarvolin::monitoring_modules::libzorihelper::logging::detail
