#pragma once

#include <array>
#include <memory>

#include <libzorihelper/enum_names.hpp>
#include <libzorihelper/sensors/sensor_base.hpp>
#include <redfish/redfish_rest_client.hpp>
#include <redfish/settings/aggregates.hpp>

namespace tarvolin::monitoring_modules::redfish {

// The channels of the virtual disk sensor: id, enumerator (its name makes the name key
// "channel." + name).
#define REDFISH_VIRTUAL_DISK_CHANNELS(X) \
    X(0, virtual_disk_status)            \
    X(1, capacity)                       \
    X(2, drives_critical)                \
    X(3, drives_warning)                 \
    X(4, drives_ok)                      \
    X(5, drives_offline)

// Watches one volume of one computer system: the volume and system whose paths and system UUID
// the meta-scan stored. Every scan checks that the system is still the one with that UUID and
// reports the volume's health, its capacity in bytes and how many of its drives are Critical,
// Warning, OK and Offline. Each drive that is not OK, and each drive whose request failed, adds
// a translatable text to the message.
class virtual_disk_sensor final : public libzorihelper::sensors::sensor_base<settings::virtual_disk_sensor> {
public:
    enum class channel_list : int {
#define REDFISH_VIRTUAL_DISK_ENUMERATOR(id, name) name = id,
        REDFISH_VIRTUAL_DISK_CHANNELS(REDFISH_VIRTUAL_DISK_ENUMERATOR)
#undef REDFISH_VIRTUAL_DISK_ENUMERATOR
    };

    static constexpr std::array channel_names{
#define REDFISH_VIRTUAL_DISK_NAMED(id, name) libzorihelper::utils::enum_name<channel_list>{channel_list::name, #name},
        REDFISH_VIRTUAL_DISK_CHANNELS(REDFISH_VIRTUAL_DISK_NAMED)
#undef REDFISH_VIRTUAL_DISK_NAMED
    };

    // Registers (and announces) all six channels; scans register nothing.
    explicit virtual_disk_sensor(libzorihelper::sensors::sensor_base_data<settings::virtual_disk_sensor> sensor_data);
    // The client goes first, then the base writes its clean-up banner.
    ~virtual_disk_sensor() override;

    // One scan: reads the system, the volume and its drives again and sends exactly one result,
    // or throws.
    void work() override;

    // Built by the first scan that gets that far, then kept for the sensor's life.
    std::unique_ptr<redfish_rest_client> client;
};

}  // namespace tarvolin::monitoring_modules::redfish
