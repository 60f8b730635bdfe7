/*
 * Reports the health of one computer system and of the parts linked to it. work() prepares the
 * client, confirms that the path still leads to the stored system, fetches the linked resources
 * and hands them to a system_scan, which sets channel values and gathers failure texts. The
 * constructor creates the status and power-state channels; the others are added during a scan,
 * once there is a health to show. The failure texts become the response message just before the
 * result is sent.
 */
#include <redfish/system_health_sensor.hpp>

#include "../connection_client.hpp"
#include "../health_status.hpp"
#include "../lookups/lookup_health.hpp"
#include "../required_resource.hpp"
#include "../resource_fields.hpp"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <libi18n/i18n_msg.hpp>
#include <libparser/exceptions.hpp>
#include <libstringutils/string_utils.hpp>
#include <libzorihelper/dynamic_channel_options.hpp>
#include <libzorihelper/exceptions.hpp>
#include <libzorihelper/sensor_scan_result.hpp>
#include <redfish/exceptions.hpp>
#include <redfish/i18n_strings.hpp>

namespace tarvolin::monitoring_modules::redfish {

namespace {

using channel = system_health_sensor::channel_list;
using document = redfish_rest_client::document;
using libzorihelper::channels::dynamic_channel_options;
using lookups::lookup_health;
using lookups::lookup_powerstate;

std::string name_of(channel id) {
    return std::string{libzorihelper::utils::name_of(system_health_sensor::channel_names, id)};
}

// Every channel of this sensor is a health lookup; only the constructor turns system_powerstate
// into a power-state lookup.
dynamic_channel_options create_dco(channel id) {
    dynamic_channel_options definition{id, "channel." + name_of(id), libzorihelper::channels::value_mode::integer};
    definition.set_lookup(std::string{lookup_health::NAME});
    return definition;
}

// The table macro expands to one case per power state, so a state added to the table gets its
// display text here without further change.
std::string display_of(const lookup_powerstate& state) {
    switch (state.value) {
#define REDFISH_POWERSTATE_DISPLAY(name, number, redfish_text, display_text) \
    case lookup_powerstate::name:                                            \
        return display_text;
        REDFISH_LOOKUP_POWERSTATE_TABLE(REDFISH_POWERSTATE_DISPLAY)
#undef REDFISH_POWERSTATE_DISPLAY
    }
    // Reached when the value matches no row of the table; the log then shows an empty state.
    return {};
}

std::string queried_field(const std::string& field) {
    return "The queried field \"" + field + "\"";
}

// The failure text of one member of a group, from the member and its health.
using failure_text = libi18n::i18n_msg (*)(const document&, const lookup_health&);

// The health is unused here and in the next two functions, but the parameter has to stay:
// report_group_health calls them all through the failure_text pointer type, which
// get_error_drive_failed must fit as well.
libi18n::i18n_msg fan_failed(const document& fan, const lookup_health&) {
    return i18n_strings::error_fan_failed(fan->get_value_string_or("Name", NOT_AVAILABLE));
}

libi18n::i18n_msg power_supply_failed(const document& supply, const lookup_health&) {
    return i18n_strings::error_psu_failed(supply->get_value_string_or("Name", NOT_AVAILABLE));
}

libi18n::i18n_msg pcie_device_failed(const document& device, const lookup_health&) {
    return i18n_strings::error_pcie_device_failed(device->get_value_string_or("Name", NOT_AVAILABLE));
}

// What one scan collects: the result with its values and the failure texts in the order found.
class system_scan final {
public:
    // Both arguments are kept as references, so the scan object must not outlive the sensor or the
    // result; work() keeps it as a local.
    system_scan(system_health_sensor& sensor, libzorihelper::responses::sensor_scan_result& result)
        : sensor(sensor), result(result) {}

    // The first field that yields a health decides; a channel that is not always reported comes
    // into being only with a health better than Offline, and once there it always gets a value.
    void report_resource_health(channel id, const document& resource, std::initializer_list<const char*> fields,
                                bool always_reported) {
        // An optional field that yields no health comes back as offline. If the channel does not
        // exist yet, nothing is reported; if an earlier scan created it, it now shows offline
        // instead of keeping its old value.
        const auto health = get_first_health_status(fields, resource, sensor.logger);
        if (always_reported || health.value < lookup_health::offline || sensor.data.channel_exists(id)) {
            report(id, health);
        }
    }

    // The worst health of the enabled members; every enabled member that is not OK adds its text.
    void report_group_health(channel id, const redfish_rest_client::documents& members, failure_text text_of) {
        // Offline is the starting point and a lower value replaces it, so an empty group or one
        // without any health stays offline and creates no channel.
        lookup_health worst{lookup_health::offline};
        for (const auto& member : members) {
            // A member without a state counts as enabled. One with another state, such as "Absent"
            // for an empty fan slot, adds neither to the channel value nor to the failure texts.
            if (member->get_value_string_or("Status.State", "Enabled") != "Enabled") {
                continue;
            }
            // A missing health counts as Offline, after it was logged.
            const auto health = get_first_health_status({"Status.Health"}, member, sensor.logger);
            if (health.value < worst.value) {
                worst = health;
            }
            // This test is separate from the one for the worst value: with one OK fan and one
            // without a health, the channel shows OK, yet the second fan still adds its failure
            // text.
            if (health.value != lookup_health::ok) {
                // The transport form is a plain string, which allows the texts to be joined while
                // each can still be translated later.
                failures.push_back(text_of(member, health).transport_form);
            }
        }
        if (worst.value < lookup_health::offline || sensor.data.channel_exists(id)) {
            sensor.data.add_channel(create_dco(id));
            sensor.sensor_log(name_of(id) + ": " + worst.display());
            result.set_value(static_cast<int>(id), worst.value);
        }
    }

    // No channel is added here, because the constructor has already created this one. An empty
    // "PowerState" throws out of get_powerstate and ends the scan.
    void report_powerstate(const document& system) {
        const auto state = sensor.get_powerstate("PowerState", system);
        sensor.sensor_log("PowerState: " + display_of(state));
        result.set_value(static_cast<int>(channel::system_powerstate), state.value);
    }

    // Thermal is optional: a chassis without it is noted and the scan goes on.
    void report_thermal(redfish_rest_client& client, const document& chassis) {
        try {
            // The request sits inside the try block because it is what raises the missing-service
            // error. Other exceptions are not caught and end the scan.
            report_resource_health(channel::thermal_status, client.get_thermal_of(chassis),
                                   {"Status.HealthRollup", "Status.Health"}, false);
        } catch (const exceptions::service_not_found_in& error) {
            sensor.sensor_log(std::string{"Skipped Thermal: "} + error.what());
        }
    }

    // The failure texts joined, untranslated, so that the host translates each one in place.
    void set_failure_message() {
        // Without failures the message given to create_response in work() stays in place.
        if (!failures.empty()) {
            const auto joined = libstringutils::join_string(failures.begin(), failures.end(), " ");
            result.set_response_message(libi18n::i18n_msg::create_untranslated(joined));
        }
    }

private:
    // Adds the definition on each call, also when the channel is already there, and then sets the
    // value under the same id.
    void report(channel id, const lookup_health& health) {
        sensor.data.add_channel(create_dco(id));
        result.set_value(static_cast<int>(id), health.value);
    }

    system_health_sensor& sensor;
    libzorihelper::responses::sensor_scan_result& result;
    // Filled by report_group_health and read by set_failure_message, in transport form.
    std::vector<std::string> failures;
};

}  // namespace

system_health_sensor::system_health_sensor(
    libzorihelper::sensors::sensor_base_data<settings::system_health_sensor> sensor_data)
    : sensor_base(std::move(sensor_data)) {
    // These two channels exist before the first scan. report_resource_health is called with
    // always_reported for the first, and report_powerstate sets the second without a check.
    data.add_channel(create_dco(channel::system_status));
    data.add_channel(create_dco(channel::system_powerstate).set_lookup(std::string{lookup_powerstate::NAME}));
}

// Releases the client in the destructor body, while the sensor's other members and its base still
// exist.
system_health_sensor::~system_health_sensor() {
    client.reset();
}

// Three outcomes are kept apart: no resource gives unknown, a text outside the lookup is logged
// and gives unknown, and an empty field is logged and thrown on to the caller.
lookups::lookup_powerstate system_health_sensor::get_powerstate(
    const std::string& field, const std::shared_ptr<libparser::parser_interface>& resource) {
    if (!resource) {
        return lookup_powerstate{lookup_powerstate::unknown};
    }
    std::string text;
    try {
        text = resource->get_value_string(field);
    } catch (const libparser::exceptions::empty_result& error) {
        sensor_log(queried_field(field) + " is empty: " + error.what());
        // Rethrown after logging, so an empty field ends the scan and does not pass for an unknown
        // state.
        throw;
    }
    try {
        return lookup_powerstate::reverse_lookup(text);
    } catch (const libzorihelper::utils::exceptions::invalid_reverse_lookup_value& error) {
        sensor_log(queried_field(field) + " has an unknown value: " + error.what());
        return lookup_powerstate{lookup_powerstate::unknown};
    }
}

void system_health_sensor::work() {
    auto result = create_response(libzorihelper::responses::RESPONSE_MESSAGE_OK,
                                  libzorihelper::responses::scan_response_codes::ok);
    // The guard needs a name to live until work() returns; an unnamed one would be destroyed at
    // the end of this statement.
    const auto cache_guard = prepare_scan_client(client, data.container, data.settings, logger);

    const auto& group = data.settings.metascan_section.group;
    // Comes before all other requests, so that a path that now leads to a different system ends
    // the scan before any value of that system is reported.
    const auto system = get_watched_system(*client, group.path, group.uuid);

    const auto chassis = client->get_chassis_of(system);
    const auto fans = client->get_cooledby_of(system);
    const auto power_supplies = client->get_poweredby_of(system);

    system_scan scan{*this, result};
    scan.report_resource_health(channel::system_status, system, {"Status.HealthRollup", "Status.Health"}, true);
    scan.report_powerstate(system);
    scan.report_resource_health(channel::processor_status, system, {"ProcessorSummary.Status.HealthRollup"}, false);
    scan.report_resource_health(channel::memory_status, system, {"MemorySummary.Status.HealthRollup"}, false);
    // A system may have no chassis document. Chassis status, thermal and PCIe devices depend on it
    // and are left out then, while the other reports go on.
    if (chassis) {
        scan.report_resource_health(channel::chassis_status, chassis, {"Status.HealthRollup", "Status.Health"}, false);
        scan.report_thermal(*client, chassis);
    }
    // The order of the group reports is the order of the texts in the message: fans, power
    // supplies, PCIe devices, drives.
    scan.report_group_health(channel::fans_status, fans, fan_failed);
    scan.report_group_health(channel::powersupplies_status, power_supplies, power_supply_failed);
    if (chassis) {
        scan.report_group_health(channel::pcie_devices_status, client->get_pcie_devices_of(chassis),
                                 pcie_device_failed);
    }
    scan.report_group_health(channel::drives_status, client->get_all_drives_of(system), get_error_drive_failed);
    // Has to follow every group report, since texts added after this call would not reach the
    // message.
    scan.set_failure_message();

    data.send_to_runtime(result);
}

}  // namespace tarvolin::monitoring_modules::redfish
