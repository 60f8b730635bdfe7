/*
 * Keeps the live sensors by id, with one mutex around every access to the map. Sensors are handed
 * out as shared pointers, so one that is removed meanwhile lives on until its last user lets go.
 */
#include <libzorihelper/library_exceptions.hpp>
#include <libzorihelper/sensor_stock.hpp>

#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::module {

void sensor_stock::add_sensor(int sensor_id, const std::shared_ptr<sensors::sensor_interface>& sensor) {
    std::lock_guard lock(mutex);
    // emplace leaves an existing entry alone, so a refused id keeps its first sensor.
    if (!sensors.emplace(sensor_id, sensor).second) {
        throw utils::exceptions::sensor_already_registered(std::to_string(sensor_id));
    }
}

std::shared_ptr<sensors::sensor_interface> sensor_stock::get_sensor(int sensor_id) const {
    std::lock_guard lock(mutex);
    const auto found = sensors.find(sensor_id);
    if (found == sensors.end()) {
        throw utils::exceptions::sensor_not_in_sensor_stock(std::to_string(sensor_id));
    }
    return found->second;
}

bool sensor_stock::contains(int sensor_id) const {
    std::lock_guard lock(mutex);
    return sensors.contains(sensor_id);
}

std::shared_ptr<sensors::sensor_interface> sensor_stock::remove_sensor(int sensor_id) {
    std::lock_guard lock(mutex);
    const auto found = sensors.find(sensor_id);
    if (found == sensors.end()) {
        throw utils::exceptions::sensor_not_in_sensor_stock(std::to_string(sensor_id));
    }
    // Moved out and returned, so that a destructor triggered by the caller's release runs after
    // the lock is gone.
    auto sensor = std::move(found->second);
    sensors.erase(found);
    return sensor;
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::module
