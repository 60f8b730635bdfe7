/*
 * Passes the runtime's own log lines to the host: log hands the weak container reference to
 * detail::forward_line with the source "runtime", this logger's number and no sensor id.
 */
#include "runtime_log.hpp"

#include "host_log_line.hpp"

#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::logging {

runtime_log::runtime_log(std::weak_ptr<module::service_container> container, std::uint64_t number)
    : container(std::move(container)), logger_number(number) {}

void runtime_log::log(liblog::severity level, const std::string& text) noexcept {
    detail::forward_line(container, {"runtime", logger_number, std::nullopt}, level, text);
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::logging
