/*
 * Passes the log lines of one sensor to the host: log hands the weak container reference to
 * detail::forward_line with the source "sensor", this logger's number and the sensor id.
 */
#include "host_log_line.hpp"

#include <libzorihelper/sensor_log.hpp>

#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::logging {

sensor_log::sensor_log(std::weak_ptr<module::service_container> container, std::uint64_t number, int sensor_id)
    : container(std::move(container)), logger_number(number), id(sensor_id) {}

void sensor_log::log(liblog::severity level, const std::string& text) noexcept {
    detail::forward_line(container, {"sensor", logger_number, id}, level, text);
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::logging
