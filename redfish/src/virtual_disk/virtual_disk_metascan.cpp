#include <redfish/virtual_disk_metascan.hpp>

#include "../connection_client.hpp"
#include "../metascan_entries.hpp"
#include "../required_resource.hpp"
#include "../resource_fields.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>
#include <utility>

#include <libi18n/i18n_msg.hpp>
#include <libparser/exceptions.hpp>
#include <redfish/exceptions.hpp>
#include <redfish/i18n_strings.hpp>
#include <redfish/settings/metascan_sections.hpp>

namespace tarvolin::monitoring_modules::redfish {

namespace {

// A missing "CapacityBytes", or one of a type that is no number of bytes (a JSON integer beyond
// the signed 64-bit range among them), reads as 0; a text that is no decimal integer in that
// range ends the meta-scan.
std::int64_t capacity_of(const libparser::parser_interface& volume) {
    try {
        return volume.get_value_int64("CapacityBytes");
    } catch (const libparser::exceptions::empty_result&) {
    } catch (const libparser::exceptions::unexpected_type_error&) {
    }
    // Both handlers are empty on purpose: they fall through to this return.
    return 0;
}

// Gibibytes with three decimals, written the same whatever locale the host process set.
std::string capacity_text_of(std::int64_t capacity) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    // ldexp with -30 divides by 2 to the power of 30: 1610612736 bytes become "1.500 GB", and an
    // unknown capacity of 0 becomes "0.000 GB".
    text << std::fixed << std::setprecision(3) << std::ldexp(static_cast<double>(capacity), -30) << " GB";
    return text.str();
}

// 66 for the first system, rising with each one and with the service root last, never 100.
int progress_of(std::size_t index, std::size_t systems) {
    // The added 1 is the step for the service root: two systems give 66 and 77, and the root,
    // called with index 2, gives 88. It also keeps the divisor above zero.
    return 66 + static_cast<int>(static_cast<double>(index) * 34.0 / static_cast<double>(systems + 1));
}

// Counts from 1 and includes the service root, so with two systems the root is shown as number 3
// of 3.
libi18n::i18n_msg adding_volumes_from(std::size_t index, std::size_t systems) {
    return i18n_strings::metascan_adding_volumes_from_system(std::to_string(index + 1), std::to_string(systems + 1));
}

}  // namespace

void virtual_disk_metascan::work() {
    libzorihelper::responses::meta_scan_result result{sensor_id(), request_id()};

    send_progress(33, i18n_strings::metascan_initializing());
    const auto client = create_redfish_rest_client(container, settings, logger);

    send_progress(66, i18n_strings::metascan_getting_systems());
    const auto members = client->get_systems_service()->get_array_of_objects("Members");
    runtime_log("Checking Systems:", liblog::severity::informational);
    // An empty systems list ends the meta-scan here, before the service root is looked at.
    if (members.empty()) {
        runtime_log("  - No systems found.", liblog::severity::informational);
        throw exceptions::no_systems_found();
    }

    const auto count = members.size();
    for (std::size_t index = 0; index < count; ++index) {
        send_progress(progress_of(index, count), adding_volumes_from(index, count));
        // Kept as a url_encoded_string because it is used twice: for the request below and,
        // through get_url_encoded, as the stored system_path.
        const libresthelper::url_encoded_string path{members[index]->get_value_string(ODATA_ID), true};
        const auto system = get_required_resource(*client, path);
        // A missing UUID is stored as an empty text, which is also what get_watched_system reads
        // for it, so the later comparison holds.
        add_volumes_from(result, client, system, path, system->get_value_string_or("UUID", ""));
    }

    // The service root may link a Storage collection of its own.
    const auto root = client->service_root;
    // Stored as the system UUID of the root's volumes. It belongs with base_path as their system
    // path, so that the sensor's identity check reads the same resource again.
    const auto root_uuid = root->get_value_string_or("UUID", "");
    runtime_log("Checking Storage:", liblog::severity::informational);
    send_progress(progress_of(count, count), adding_volumes_from(count, count));
    add_volumes_from(result, client, root, libresthelper::url_encoded_string{client->base_path}, root_uuid);

    send_to_runtime(result);
}

void virtual_disk_metascan::add_volumes_from(libzorihelper::responses::meta_scan_result& result,
                                             const std::unique_ptr<redfish_rest_client>& client,
                                             const std::shared_ptr<libparser::parser_interface>& system,
                                             const libresthelper::url_encoded_string& system_path,
                                             const std::string& system_uuid) {
    constexpr auto info = liblog::severity::informational;
    metascan_entries entries{result, *client};
    const auto system_name = system->get_value_string_or("Name", "");
    runtime_log("  - " + (system_name.empty() ? std::string{NOT_AVAILABLE} : system_name), info);

    const auto storage_collection = client->get_storage_of(system);
    if (!storage_collection) {
        runtime_log("    - No storage found", info);
        return;
    }
    const auto storage_members = storage_collection->get_array_of_objects("Members");
    if (storage_members.empty()) {
        runtime_log("    - No storage found.", info);
        return;
    }

    for (const auto& storage_member : storage_members) {
        const auto storage = get_required_resource(*client, storage_member->get_value_string(ODATA_ID));
        const auto storage_name = storage->get_value_string_or("Name", "");
        auto label = storage_name.empty() ? system_name : system_name + " (" + storage_name + ")";
        runtime_log("    - Using name " + label, info);

        const auto volume_collection = client->get_volumes_of(storage);
        const auto volume_members =
            volume_collection ? volume_collection->get_array_of_objects("Members") : decltype(storage_members){};
        if (volume_members.empty()) {
            runtime_log("    - No volumes found.", info);
            continue;
        }

        // The texts every volume of the storage shares, which each entry copies once counted.
        settings::virtual_disk_metascan_group group;
        group.system_path = system_path.get_url_encoded();
        group.system_uuid = system_uuid;
        group.system_name = std::move(label);
        for (const auto& volume_member : volume_members) {
            auto volume_path = volume_member->get_value_string(ODATA_ID);
            const auto volume = get_required_resource(*client, volume_path);
            auto capacity_text = capacity_text_of(capacity_of(*volume));
            auto raid_type = volume->get_value_string_or("RAIDType", NOT_AVAILABLE);
            const auto id = volume->get_value_string_or("Id", NOT_AVAILABLE);
            auto volume_name = volume->get_value_string_or("Name", id);
            const auto links = client->get_links_of(volume);
            const auto drive_count = links ? links->get_array_of_objects("Drives").size() : std::size_t{0};
            runtime_log("    - " + volume_name + ": " + capacity_text + " (" + raid_type + ", " +
                            std::to_string(drive_count) + " Drives)",
                        info);

            group.disk_path = std::move(volume_path);
            group.disk_name = std::move(volume_name);
            group.capacity = std::move(capacity_text);
            group.raid_level = std::move(raid_type);
            group.physical_disk_count = std::to_string(drive_count);
            entries.add({"Virtual Disk: ", group.disk_name}, group, settings::virtual_disk_metascan_section::SECTION_NAME);
        }
    }
}

}  // namespace tarvolin::monitoring_modules::redfish
