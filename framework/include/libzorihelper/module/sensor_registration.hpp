#pragma once

#include <libzorihelper/data_wrapper_interface.hpp>
#include <libzorihelper/sensor_data_wrapper.hpp>
#include <libzorihelper/sensor_dispatcher.hpp>
#include <libzorihelper/sensor_interface.hpp>
#include <libzorihelper/sensor_stock.hpp>
#include <libzorihelper/sensors/sensor_base_data.hpp>
#include <libzorihelper/service_container.hpp>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

// Creation of the sensor classes registered by name. A Sensor derives from
// sensors::sensor_base<S>, which names its settings class S as Sensor::settings_type.
namespace tarvolin::monitoring_modules::libzorihelper::module {

namespace detail {

// Builds the sensor (its constructor writes its first lines and announces its fixed channels)
// and hands it to the stock, which then owns it. Returns the sensor just added.
template <class Sensor, class Settings>
std::shared_ptr<sensors::sensor_interface> add_new_sensor(
    sensor_stock& stock, std::shared_ptr<service_container> container, int sensor_id, const Settings& settings,
    const std::unordered_map<int, std::string>& channels,
    const std::unordered_map<std::string, std::string>& persistent_data) {
    sensors::sensor_base_data<Settings> data(std::move(container), sensor_id, settings, channels, persistent_data);
    std::shared_ptr<sensors::sensor_interface> sensor = std::make_shared<Sensor>(std::move(data));
    stock.add_sensor(sensor_id, sensor);
    return sensor;
}

}  // namespace detail

// The creator holds only the dispatcher, which owns it.
template <class Sensor>
void sensor_dispatcher::register_sensor_as(const std::string& name) {
    sensors.emplace(name, [this](std::shared_ptr<service_container> container, int sensor_id,
                                 const settings::sensor_data_wrapper& wrapper) {
        stock.begin_work<Sensor>(std::move(container), sensor_id, wrapper);
    });
}

// A settings error leaves before any sensor exists. The JSON view goes to the sensor this call
// added, never to whatever a later look-up of the id would find.
template <class Sensor>
void sensor_stock::begin_work(std::shared_ptr<service_container> container, int sensor_id,
                              const settings::sensor_data_wrapper& wrapper) {
    using Settings = typename Sensor::settings_type;
    const Settings sensor_settings(static_cast<const settings::data_wrapper_interface&>(wrapper));
    std::shared_ptr<sensors::sensor_interface> sensor;
    {
        const auto channels = wrapper.get_channels();
        const auto persistent_data = wrapper.get_persistent_data();
        sensor = detail::add_new_sensor<Sensor>(*this, std::move(container), sensor_id, sensor_settings, channels,
                                               persistent_data);
    }
    sensor->sensor_log(wrapper.to_json());
}

template <class Sensor, class Settings>
void sensor_stock::begin_work(std::shared_ptr<service_container> container, int sensor_id, const Settings& settings,
                              const std::unordered_map<int, std::string>& channels,
                              const std::unordered_map<std::string, std::string>& persistent_data) {
    detail::add_new_sensor<Sensor>(*this, std::move(container), sensor_id, settings, channels, persistent_data);
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::module
