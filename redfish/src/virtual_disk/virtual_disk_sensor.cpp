/*
 * Reports the health and capacity of one volume and how many of its drives are in each health. The
 * constructor creates the channels from channel_names, so they exist before the first scan. work()
 * checks the system, reads the volume and its linked drives, and sorts each drive into one of the
 * counts. Drives that could not be requested are counted first, then those that were read. Failure
 * texts from both steps are joined into the response message before the result is sent.
 */
#include <redfish/virtual_disk_sensor.hpp>

#include "../connection_client.hpp"
#include "../health_status.hpp"
#include "../lookups/lookup_health.hpp"
#include "../required_resource.hpp"

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <libi18n/i18n_msg.hpp>
#include <libparser/exceptions.hpp>
#include <libresthelper/exceptions.hpp>
#include <libstringutils/string_utils.hpp>
#include <libzorihelper/dynamic_channel_options.hpp>
#include <libzorihelper/sensor_scan_result.hpp>
#include <redfish/exceptions.hpp>

namespace tarvolin::monitoring_modules::redfish {

namespace {

using channel = virtual_disk_sensor::channel_list;
using document = redfish_rest_client::document;
using libzorihelper::channels::dynamic_channel_options;
using lookups::lookup_health;

// Unit kinds and the capacity's display option as the host defines them.
constexpr std::int32_t UNIT_BYTES = 3;
constexpr std::int32_t UNIT_COUNT = 10;
constexpr std::int32_t CAPACITY_INT_OPTION_3 = 9;

// The health values in the order their drive channels are reported.
constexpr std::initializer_list<lookup_health::values> DRIVE_HEALTHS{lookup_health::critical, lookup_health::warning,
                                                                     lookup_health::ok, lookup_health::offline};

// Must have an entry for each value in DRIVE_HEALTHS, because work() looks up every one of them
// and throws when there is none.
const std::map<lookup_health::values, channel> HEALTH_TO_CHANNEL{
    {lookup_health::critical, channel::drives_critical},
    {lookup_health::warning, channel::drives_warning},
    {lookup_health::ok, channel::drives_ok},
    {lookup_health::offline, channel::drives_offline},
};

dynamic_channel_options create_dco(channel id) {
    return dynamic_channel_options{
        id, "channel." + std::string{libzorihelper::utils::name_of(virtual_disk_sensor::channel_names, id)},
        libzorihelper::channels::value_mode::integer};
}

// Each channel's definition beyond create_dco.
dynamic_channel_options definition_of(channel id) {
    auto definition = create_dco(id);
    // Names each channel and has no default, so a compiler that checks enum switches can point out
    // a new channel that lacks a definition here.
    switch (id) {
    case channel::virtual_disk_status:
        definition.set_lookup(std::string{lookup_health::NAME});
        break;
    case channel::capacity:
        definition.unit = UNIT_BYTES;
        definition.int_option_3 = CAPACITY_INT_OPTION_3;
        break;
    case channel::drives_critical:
        definition.unit = UNIT_COUNT;
        // A limit of 0 on a count means that a single drive is already above it. Critical drives
        // use limit 4, warning and offline drives use limit 2, and OK drives have no limit.
        definition.set_limit_4(0.0);
        break;
    case channel::drives_warning:
    case channel::drives_offline:
        definition.unit = UNIT_COUNT;
        definition.set_limit_2(0.0);
        break;
    case channel::drives_ok:
        definition.unit = UNIT_COUNT;
        break;
    }
    return definition;
}

// A missing "CapacityBytes", or one of a type that is no number of bytes (a JSON integer beyond
// the signed 64-bit range among them), reads as 0; a text that is no decimal integer in that
// range ends the scan.
std::int64_t capacity_of(const document& volume) {
    try {
        return volume->get_value_int64("CapacityBytes");
    } catch (const libparser::exceptions::empty_result&) {
    } catch (const libparser::exceptions::unexpected_type_error&) {
    }
    return 0;
}

// The drive states in which the reported health is used. A drive in another state, such as
// "Disabled" or "Absent", is counted as offline by work() whatever health it reports.
bool is_accepted_state(const std::string& state) {
    return libstringutils::is_one_of(state, "Enabled", "StandbySpare", "InTest", "Starting", "Quiesced", "Updating",
                                     "Qualified");
}

}  // namespace

virtual_disk_sensor::virtual_disk_sensor(
    libzorihelper::sensors::sensor_base_data<settings::virtual_disk_sensor> sensor_data)
    : sensor_base(std::move(sensor_data)) {
    for (const auto& named : channel_names) {
        data.add_channel(definition_of(named.value));
    }
}

// Releases the client before the sensor's other members and its base are destroyed.
virtual_disk_sensor::~virtual_disk_sensor() {
    client.reset();
}

void virtual_disk_sensor::work() {
    auto result = create_response(libzorihelper::responses::RESPONSE_MESSAGE_OK,
                                  libzorihelper::responses::scan_response_codes::ok);
    // Held in a named local so that it lasts until work() returns and covers all requests below.
    const auto cache_guard = prepare_scan_client(client, data.container, data.settings, logger);

    const auto& group = data.settings.metascan_section.group;
    // The system is read for the identity check alone: a changed UUID throws here, before the
    // volume is requested.
    const auto system = get_watched_system(*client, group.system_path, group.system_uuid);

    const auto volume = get_required_resource(*client, group.disk_path);
    std::vector<std::exception_ptr> drive_errors;
    // Failures of single drives are collected in drive_errors, so one unreadable drive does not
    // hide the others.
    const auto drives = client->get_linked_resources(volume, "Drives", false, &drive_errors);

    std::map<lookup_health::values, std::int64_t> counts;
    for (const auto health : DRIVE_HEALTHS) {
        // All four counts start at 0, so a volume without drives still reports a number on each
        // drive channel.
        counts[health] = 0;
    }
    std::vector<std::string> failures;

    // A drive that could not be read counts as offline; any other failure ends the scan.
    for (const auto& error : drive_errors) {
        try {
            // Rethrowing is how the type of a stored exception can be examined. Only
            // request_failed is handled; another type leaves the loop and work().
            std::rethrow_exception(error);
        } catch (const libresthelper::exceptions::request_failed& failed) {
            sensor_log(std::string{"Request failed: "} + failed.what());
            failures.push_back(failed.i18n_what().transport_form);
            ++counts[lookup_health::offline];
        }
    }

    const auto volume_health = get_first_health_status({"Status.HealthRollup", "Status.Health"}, volume, logger);
    sensor_log("Virtual Disk Health: " + volume_health.display());
    // The volume's own health goes to the status channel alone. It adds no failure text, as those
    // come from the drives.
    result.set_value(static_cast<int>(channel::virtual_disk_status), volume_health.value);

    const auto capacity = capacity_of(volume);
    // Reported in bytes, to match the unit of the channel, and not as the formatted text that the
    // meta-scan stores.
    result.set_value(static_cast<int>(channel::capacity), capacity);
    sensor_log("Capacity: " + std::to_string(capacity));

    for (const auto& drive : drives) {
        // Starts as offline and is replaced when the state is accepted. A missing state counts as
        // "Enabled", so such a drive is judged by its health.
        lookup_health health{lookup_health::offline};
        if (is_accepted_state(drive->get_value_string_or("Status.State", "Enabled"))) {
            health = get_first_health_status({"Status.Health"}, drive, logger);
        }
        // Offline drives add a text too, including those whose state was not accepted.
        if (health.value != lookup_health::ok) {
            failures.push_back(get_error_drive_failed(drive, health).transport_form);
        }
        ++counts[health.value];
    }

    // Two OK drives, one critical drive and one failed request give critical 1, warning 0, OK 2
    // and offline 1. The message then holds two texts, with the failed request first.
    for (const auto health : DRIVE_HEALTHS) {
        const auto found = HEALTH_TO_CHANNEL.find(health);
        if (found == HEALTH_TO_CHANNEL.end()) {
            throw exceptions::invalid_health_value(lookup_health{health}.display());
        }
        result.set_value(static_cast<int>(found->second), counts[health]);
    }

    // The texts travel joined and untranslated, so that the host translates each one in place.
    if (!failures.empty()) {
        result.set_response_message(
            libi18n::i18n_msg::create_untranslated(libstringutils::join_string(failures.begin(), failures.end(), " ")));
    }

    data.send_to_runtime(result);
}

}  // namespace tarvolin::monitoring_modules::redfish
