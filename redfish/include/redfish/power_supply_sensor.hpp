#pragma once

#include <array>
#include <memory>
#include <string_view>

#include <libzorihelper/enum_names.hpp>
#include <libzorihelper/sensors/sensor_base.hpp>
#include <redfish/redfish_rest_client.hpp>
#include <redfish/settings/aggregates.hpp>

namespace tarvolin::monitoring_modules::redfish {

// The channels of the power supply sensor: id, enumerator (its name makes the name key
// "channel." + name).
#define REDFISH_POWER_SUPPLY_CHANNELS(X) \
    X(0, power_supply_status)            \
    X(1, power_efficiency)               \
    X(2, input_voltage)                  \
    X(3, input_watts)                    \
    X(4, output_watts)                   \
    X(5, output_load)

// Watches one power supply: the element of a Power resource's "PowerSupplies" whose "MemberId"
// the meta-scan stored. Reports its health on every scan and each power reading the supply
// offers; a reading it lacks is only noted in the sensor log.
class power_supply_sensor final : public libzorihelper::sensors::sensor_base<settings::power_supply_sensor> {
public:
    enum class channel_list : int {
#define REDFISH_POWER_SUPPLY_ENUMERATOR(id, name) name = id,
        REDFISH_POWER_SUPPLY_CHANNELS(REDFISH_POWER_SUPPLY_ENUMERATOR)
#undef REDFISH_POWER_SUPPLY_ENUMERATOR
    };

    static constexpr std::array channel_names{
#define REDFISH_POWER_SUPPLY_NAMED(id, name) libzorihelper::utils::enum_name<channel_list>{channel_list::name, #name},
        REDFISH_POWER_SUPPLY_CHANNELS(REDFISH_POWER_SUPPLY_NAMED)
#undef REDFISH_POWER_SUPPLY_NAMED
    };

    // Registers (and announces) the status channel; the reading channels come with the scans.
    explicit power_supply_sensor(libzorihelper::sensors::sensor_base_data<settings::power_supply_sensor> sensor_data);
    // The client goes first, then the base writes its clean-up banner.
    ~power_supply_sensor() override;

    // One scan: reads the Power resource again and sends exactly one result, or throws.
    void work() override;

    // Built by the first scan that gets that far, then kept for the sensor's life.
    std::unique_ptr<redfish_rest_client> client;
};

}  // namespace tarvolin::monitoring_modules::redfish
