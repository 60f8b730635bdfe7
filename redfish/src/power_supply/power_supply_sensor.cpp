#include <redfish/power_supply_sensor.hpp>

#include "../connection_client.hpp"
#include "../health_status.hpp"
#include "../lookups/lookup_health.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <libparser/exceptions.hpp>
#include <libzorihelper/dynamic_channel_options.hpp>
#include <libzorihelper/sensor_scan_result.hpp>
#include <redfish/exceptions.hpp>

namespace tarvolin::monitoring_modules::redfish {

namespace {

using channel = power_supply_sensor::channel_list;
using libzorihelper::channels::dynamic_channel_options;
using document = std::unique_ptr<libparser::parser_interface>;

constexpr std::int32_t UNIT_PERCENT = 5;

dynamic_channel_options create_dco(channel id) {
    return dynamic_channel_options{
        id, "channel." + std::string{libzorihelper::utils::name_of(power_supply_sensor::channel_names, id)},
        libzorihelper::channels::value_mode::integer};
}

// Each channel's definition beyond create_dco.
dynamic_channel_options definition_of(channel id) {
    auto definition = create_dco(id);
    switch (id) {
    case channel::power_supply_status:
        definition.set_lookup(std::string{lookups::lookup_health::NAME});
        break;
    case channel::power_efficiency:
        definition.unit = UNIT_PERCENT;
        break;
    case channel::input_voltage:
        definition.set_custom_unit("V");
        break;
    case channel::input_watts:
    case channel::output_watts:
        definition.set_custom_unit("W");
        break;
    case channel::output_load:
        definition.unit = UNIT_PERCENT;
        definition.set_limit_2(90.0).set_limit_4(99.0);
        break;
    }
    return definition;
}

// The supply whose "MemberId" is the stored one; elements after the match are not looked at.
document find_supply(std::vector<document> supplies, const std::string& memberid) {
    for (auto& supply : supplies) {
        if (supply->get_value_string("MemberId") == memberid) {
            return std::move(supply);
        }
    }
    throw exceptions::no_power_supply_found(memberid);
}

// (output x 100) / capacity, the fraction dropped; nothing when the quotient leaves the range of
// a channel value. Multiplying first keeps exact quotients exact (29 W of 100 W is 29, not 28).
std::optional<std::int64_t> output_load_of(std::int64_t output, std::int64_t capacity) {
    const double load = (static_cast<double>(output) * 100.0) / static_cast<double>(capacity);
    constexpr double LIMIT = 9223372036854775808.0;  // 2^63
    if (!(load > -LIMIT && load < LIMIT)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(load);
}

class supply_scan final {
public:
    supply_scan(power_supply_sensor& sensor, const document& supply,
                libzorihelper::responses::sensor_scan_result& result)
        : sensor(sensor), supply(supply), result(result) {}

    void report_health() {
        const auto health = read_health();
        sensor.sensor_log("Power Supply Health: " + health.display());
        result.set_value(static_cast<int>(channel::power_supply_status), health.value);
    }

    // Steps a to d: a reading the supply does not offer is skipped, the scan goes on.
    void report_readings() {
        report_reading(channel::power_efficiency, "EfficiencyPercent", {"EfficiencyPercent"});
        report_reading(channel::input_voltage, "LineInputVoltage", {"LineInputVoltage"});
        report_reading(channel::input_watts, "PowerInputWatts", {"PowerInputWatts"});
        if (const auto output = report_reading(channel::output_watts, "(Last)PowerOutputWatts",
                                               {"LastPowerOutputWatts", "PowerOutputWatts"})) {
            report_output_load(*output);
        }
    }

private:
    // A supply that is not "Enabled" (a missing state counts as "Enabled") is offline. Otherwise
    // the rollup, then the supply's own health; an unrecognised text ends the search.
    lookups::lookup_health read_health() {
        if (supply->get_value_string_or("Status.State", "Enabled") != "Enabled") {
            return lookups::lookup_health{lookups::lookup_health::offline};
        }
        return get_first_health_status({"Status.HealthRollup", "Status.Health"}, supply, sensor.logger);
    }

    // The value of the first member that reads as an integer; empty_result when none does.
    std::int64_t read_first_integer(std::initializer_list<const char*> members) {
        for (const std::string member : members) {
            try {
                return supply->get_value_int64(member);
            } catch (const libparser::exceptions::unexpected_type_error& error) {
                sensor.sensor_log(member + ": Unexpected Type: " + error.what());
            } catch (const libparser::exceptions::empty_result&) {
                sensor.sensor_log(member + ": Empty");
            }
        }
        throw libparser::exceptions::empty_result("");
    }

    void report_value(channel id, std::int64_t value) {
        sensor.data.add_channel(definition_of(id));
        result.set_value(static_cast<int>(id), value);
    }

    std::optional<std::int64_t> report_reading(channel id, const std::string& label,
                                               std::initializer_list<const char*> members) {
        try {
            const auto value = read_first_integer(members);
            sensor.sensor_log(label + ": " + std::to_string(value));
            report_value(id, value);
            return value;
        } catch (const libparser::exceptions::empty_result&) {
            sensor.sensor_log(label + ": Not available");
            return std::nullopt;
        }
    }

    void report_output_load(std::int64_t output) {
        try {
            const auto capacity = read_first_integer({"PowerCapacityWatts"});
            sensor.sensor_log("PowerCapacityWatts: " + std::to_string(capacity));
            if (capacity < 1) {
                return;
            }
            const auto load = output_load_of(output, capacity);
            if (!load) {
                sensor.sensor_log("Output Load: Not available");
                return;
            }
            sensor.sensor_log("Output Load: " + std::to_string(*load));
            report_value(channel::output_load, *load);
        } catch (const libparser::exceptions::empty_result&) {
            sensor.sensor_log("PowerCapacityWatts: Not available, so 'Output Load' is also not available");
        }
    }

    power_supply_sensor& sensor;
    const document& supply;
    libzorihelper::responses::sensor_scan_result& result;
};

}  // namespace

power_supply_sensor::power_supply_sensor(
    libzorihelper::sensors::sensor_base_data<settings::power_supply_sensor> sensor_data)
    : sensor_base(std::move(sensor_data)) {
    data.add_channel(definition_of(channel::power_supply_status));
}

power_supply_sensor::~power_supply_sensor() {
    client.reset();
}

void power_supply_sensor::work() {
    auto result = create_response(libzorihelper::responses::RESPONSE_MESSAGE_OK,
                                  libzorihelper::responses::scan_response_codes::ok);
    const auto cache_guard = prepare_scan_client(client, data.container, data.settings, logger);

    const auto& group = data.settings.metascan_section.group;
    const auto power = client->get_resource_entry(group.path);
    // A path whose fragment names nothing lists no supplies.
    auto supplies = power ? power->get_array_of_objects("PowerSupplies") : std::vector<document>{};
    const auto supply = find_supply(std::move(supplies), group.memberid);

    supply_scan scan{*this, supply, result};
    scan.report_health();
    scan.report_readings();

    data.send_to_runtime(result);
}

}  // namespace tarvolin::monitoring_modules::redfish
