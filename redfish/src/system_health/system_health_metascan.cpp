#include <redfish/system_health_metascan.hpp>

#include "../connection_client.hpp"
#include "../metascan_entries.hpp"
#include "../required_resource.hpp"
#include "../resource_fields.hpp"

#include <cstddef>
#include <string>
#include <utility>

#include <libparser/parser_interface.hpp>
#include <libzorihelper/meta_scan_result.hpp>
#include <redfish/exceptions.hpp>
#include <redfish/i18n_strings.hpp>
#include <redfish/redfish_rest_client.hpp>
#include <redfish/settings/metascan_sections.hpp>

namespace tarvolin::monitoring_modules::redfish {

namespace {

// What one system shows, read in this order; none of it is required.
struct system_values {
    // UUID and AssetTag fall back to an empty text, not to the placeholder: display_text_of tests
    // the tag for emptiness, and get_watched_system also reads a missing UUID as empty, so the
    // stored value still matches later.
    explicit system_values(const libparser::parser_interface& system)
        : uuid(system.get_value_string_or("UUID", "")),
          manufacturer(system.get_value_string_or("Manufacturer", NOT_AVAILABLE)),
          model(system.get_value_string_or("Model", NOT_AVAILABLE)),
          name(system.get_value_string_or("Name", NOT_AVAILABLE)),
          serialnumber(system.get_value_string_or("SerialNumber", NOT_AVAILABLE)),
          assettag(system.get_value_string_or("AssetTag", "")) {}

    std::string uuid;
    std::string manufacturer;
    std::string model;
    std::string name;
    std::string serialnumber;
    std::string assettag;
};

// One system's entry; its texts move into the entry's settings.
void add_entry_of(metascan_entries& entries, std::string path, system_values system) {
    settings::system_health_metascan_section section;
    auto& group = section.group;
    group.path = std::move(path);
    group.uuid = std::move(system.uuid);
    group.name = std::move(system.name);
    group.model = std::move(system.model);
    group.manufacturer = std::move(system.manufacturer);
    group.serialnumber = std::move(system.serialnumber);
    group.assettag = std::move(system.assettag);
    const std::string& shown = group.assettag.empty() ? group.serialnumber : group.assettag;
    entries.add({"System Health: ", group.name, " (", shown, ")"}, std::move(group),
                settings::system_health_metascan_section::SECTION_NAME);
}

// 66 for the first system, rising with each one and staying below 100.
int progress_of(std::size_t index, std::size_t count) {
    // With three systems the steps are 66, 77 and 88, as the cast drops the fraction. The count
    // must not be 0, which work() ensures by throwing on an empty list first.
    return 66 + static_cast<int>(static_cast<double>(index) * 34.0 / static_cast<double>(count));
}

}  // namespace

void system_health_metascan::work() {
    libzorihelper::responses::meta_scan_result result{sensor_id(), request_id()};

    send_progress(33, i18n_strings::metascan_initializing());
    const auto client = create_redfish_rest_client(container, settings, logger);
    metascan_entries entries{result, *client};

    send_progress(66, i18n_strings::metascan_getting_systems());
    const auto members = client->get_systems_service()->get_array_of_objects("Members");
    runtime_log("Found Systems:");
    if (members.empty()) {
        runtime_log("  - No systems found.", liblog::severity::informational);
        throw exceptions::no_systems_found();
    }

    const auto count = members.size();
    for (std::size_t index = 0; index < count; ++index) {
        auto path = members[index]->get_value_string(ODATA_ID);
        send_progress(progress_of(index, count),
                      i18n_strings::metascan_getting_system_info(std::to_string(index + 1), std::to_string(count)));
        system_values system{*get_required_resource(*client, path)};
        runtime_log("  - " + system.manufacturer + " " + system.model + " " + system.name + " (" + system.serialnumber +
                    ", " + system.assettag + ")");
        add_entry_of(entries, std::move(path), std::move(system));
    }

    send_to_runtime(result);
}

}  // namespace tarvolin::monitoring_modules::redfish
