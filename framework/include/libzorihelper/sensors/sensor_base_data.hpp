#pragma once

#include <libzorihelper/channel_map.hpp>
#include <libzorihelper/channel_registration.hpp>
#include <libzorihelper/dynamic_channel_options.hpp>
#include <libzorihelper/message_service_interface.hpp>
#include <libzorihelper/persistent_data_storage.hpp>
#include <libzorihelper/serializable_interface.hpp>
#include <libzorihelper/service_container.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::sensors {

// What one sensor owns besides its logger: the module's container, its id, its settings, its
// channel map and its persistent data.
template <class Settings>
class sensor_base_data final {
public:
    sensor_base_data(std::shared_ptr<module::service_container> container, std::int32_t sensor_id,
                     Settings sensor_settings, const std::unordered_map<int, std::string>& runtime_channels,
                     const std::unordered_map<std::string, std::string>& persistent)
        : container(std::move(container)),
          sensor_id(sensor_id),
          settings(std::move(sensor_settings)),
          channels(std::make_shared<libzorihelper::settings::channel_map>(runtime_channels)),
          persistent_data(persistent) {}

    sensor_base_data(sensor_base_data&&) = default;
    sensor_base_data(const sensor_base_data&) = delete;
    sensor_base_data& operator=(const sensor_base_data&) = delete;
    sensor_base_data& operator=(sensor_base_data&&) = delete;
    ~sensor_base_data() = default;

    // Delivers the message to the host callback before returning.
    void send_to_runtime(const messaging::serializable_interface& message) const {
        const auto service = container->template get_shared<messaging::message_service_interface>();
        service->send(message);
    }

    // Registers the definition once and announces it once, unless the host listed its id when
    // the sensor was created. A definition whose announcement failed stays registered.
    void add_channel(const libzorihelper::channels::dynamic_channel_options& definition) {
        libzorihelper::channels::add_channel(this->channels, sensor_id, definition,
                              [this](const messaging::serializable_interface& message) { send_to_runtime(message); });
    }

    // True for a channel the host listed or the sensor registered; sends nothing.
    template <class Channel>
    bool channel_exists(const Channel& channel) const {
        return libzorihelper::channels::channel_exists(this->channels, static_cast<int>(channel));
    }

    // Members are destroyed in reverse: persistent data, channel map, settings, container.
    std::shared_ptr<module::service_container> container;
    std::int32_t sensor_id;
    Settings settings;
    std::shared_ptr<libzorihelper::settings::channel_map> channels;
    libzorihelper::settings::persistent_data_storage persistent_data;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::sensors
