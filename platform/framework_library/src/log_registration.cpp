/*
 * Registers with a container the factories that build its runtime and sensor logs. Each factory
 * call takes a fresh logger number, so two logs for the same sensor still differ.
 */
#include "host_log_line.hpp"
#include "runtime_log.hpp"

#include <libzorihelper/log_registration.hpp>

namespace tarvolin::monitoring_modules::libzorihelper::module {

void register_runtime_log(const std::shared_ptr<service_container>& container) {
    // The container holds the factory, so capturing the shared pointer would form a cycle and keep
    // the container alive for good.
    const std::weak_ptr<service_container> weak = container;
    container->factories.add<runtime_log_factory>([weak]() -> std::unique_ptr<liblog::log_interface> {
        return std::make_unique<logging::runtime_log>(weak, logging::detail::next_logger_number());
    });
}

void register_sensor_log(const std::shared_ptr<service_container>& container) {
    const std::weak_ptr<service_container> weak = container;
    container->factories.add<sensor_log_factory>([weak](int sensor_id) {
        return std::make_unique<logging::sensor_log>(weak, logging::detail::next_logger_number(), sensor_id);
    });
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::module
