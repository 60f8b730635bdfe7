#pragma once

#include <libzorihelper/sensor_interface.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tarvolin::monitoring_modules::libzorihelper::settings {
class sensor_data_wrapper;
}

namespace tarvolin::monitoring_modules::libzorihelper::module {

class service_container;

// The live sensors of one module, by the host's sensor id. Safe to use from several threads;
// read it through get_sensor rather than through `sensors` while other calls may run.
class sensor_stock final {
public:
    sensor_stock() = default;
    sensor_stock(const sensor_stock&) = delete;
    sensor_stock& operator=(const sensor_stock&) = delete;

    // Throws sensor_already_registered when the id holds a sensor; the stock keeps the first.
    void add_sensor(int sensor_id, const std::shared_ptr<sensors::sensor_interface>& sensor);
    // Throws sensor_not_in_sensor_stock for an id without a sensor.
    std::shared_ptr<sensors::sensor_interface> get_sensor(int sensor_id) const;
    bool contains(int sensor_id) const;
    // Takes the sensor out and hands it back, so that it is destroyed outside the stock's lock;
    // throws sensor_not_in_sensor_stock for an id without a sensor.
    std::shared_ptr<sensors::sensor_interface> remove_sensor(int sensor_id);

    // The module's sensor creation: read the settings, build the sensor, add it under the id.
    // Defined by the module's framework code for its sensor classes.
    template <class Sensor>
    void begin_work(std::shared_ptr<service_container> container, int sensor_id,
                    const settings::sensor_data_wrapper& wrapper);
    template <class Sensor, class Settings>
    void begin_work(std::shared_ptr<service_container> container, int sensor_id, const Settings& settings,
                    const std::unordered_map<int, std::string>& channels,
                    const std::unordered_map<std::string, std::string>& persistent_data);

    std::map<int, std::shared_ptr<sensors::sensor_interface>> sensors;

private:
    mutable std::mutex mutex;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::module
