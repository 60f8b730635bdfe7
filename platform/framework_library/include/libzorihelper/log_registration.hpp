#pragma once

#include <libzorihelper/sensor_log.hpp>
#include <libzorihelper/service_container.hpp>

#include <functional>
#include <memory>

namespace tarvolin::monitoring_modules::libzorihelper::module {

// The factory types the two registrations leave in the container's factory store.
using runtime_log_factory = std::function<std::unique_ptr<liblog::log_interface>()>;
using sensor_log_factory = std::function<std::unique_ptr<logging::sensor_log>(int)>;

// Adds the runtime-log factory: each call makes a new logging::runtime_log. Throws
// already_contains_factory when one is there.
void register_runtime_log(const std::shared_ptr<service_container>& container);
// Adds the sensor-log factory: each call makes a new logging::sensor_log for the sensor id.
void register_sensor_log(const std::shared_ptr<service_container>& container);

}  // namespace tarvolin::monitoring_modules::libzorihelper::module
