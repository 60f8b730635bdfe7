#pragma once

#include <array>
#include <memory>
#include <string>

#include <libparser/parser_interface.hpp>
#include <libzorihelper/enum_names.hpp>
#include <libzorihelper/sensors/sensor_base.hpp>
#include <redfish/lookups/lookup_powerstate.hpp>
#include <redfish/redfish_rest_client.hpp>
#include <redfish/settings/aggregates.hpp>

namespace tarvolin::monitoring_modules::redfish {

// The channels of the system health sensor: id, enumerator (its name makes the name key
// "channel." + name).
#define REDFISH_SYSTEM_HEALTH_CHANNELS(X) \
    X(0, system_status)                   \
    X(1, system_powerstate)               \
    X(2, processor_status)                \
    X(3, memory_status)                   \
    X(4, chassis_status)                  \
    X(5, fans_status)                     \
    X(6, powersupplies_status)            \
    X(7, thermal_status)                  \
    X(8, pcie_devices_status)             \
    X(9, drives_status)

// Watches one computer system: the system whose path and UUID the meta-scan stored. Reports the
// system's health and power state on every scan, and the health of its processors, memory,
// chassis, fans, power supplies, thermal subsystem, PCIe devices and drives once a component
// has shown a health better than Offline (or the host knew the channel). Every enabled fan,
// power supply, PCIe device or drive that is not OK adds a translatable text to the message.
class system_health_sensor final : public libzorihelper::sensors::sensor_base<settings::system_health_sensor> {
public:
    enum class channel_list : int {
#define REDFISH_SYSTEM_HEALTH_ENUMERATOR(id, name) name = id,
        REDFISH_SYSTEM_HEALTH_CHANNELS(REDFISH_SYSTEM_HEALTH_ENUMERATOR)
#undef REDFISH_SYSTEM_HEALTH_ENUMERATOR
    };

    static constexpr std::array channel_names{
#define REDFISH_SYSTEM_HEALTH_NAMED(id, name) libzorihelper::utils::enum_name<channel_list>{channel_list::name, #name},
        REDFISH_SYSTEM_HEALTH_CHANNELS(REDFISH_SYSTEM_HEALTH_NAMED)
#undef REDFISH_SYSTEM_HEALTH_NAMED
    };

    // Registers (and announces) system_status and system_powerstate; the component channels
    // come with the scans.
    explicit system_health_sensor(libzorihelper::sensors::sensor_base_data<settings::system_health_sensor> sensor_data);
    // The client goes first, then the base writes its clean-up banner.
    ~system_health_sensor() override;

    // One scan: reads the system and its components again and sends exactly one result, or throws.
    void work() override;

    // The power state at the field: unknown for a null resource and, after a log line, for a text
    // the lookup does not know; a missing field is logged and its empty_result passed on.
    lookups::lookup_powerstate get_powerstate(const std::string& field,
                                              const std::shared_ptr<libparser::parser_interface>& resource);

    // Built by the first scan that gets that far, then kept for the sensor's life.
    std::unique_ptr<redfish_rest_client> client;
};

}  // namespace tarvolin::monitoring_modules::redfish
