#include <redfish/power_supply_metascan.hpp>

#include "../connection_client.hpp"
#include "../metascan_entries.hpp"
#include "../resource_fields.hpp"

#include <memory>
#include <string>
#include <utility>

#include <libparser/parser_interface.hpp>
#include <libzorihelper/meta_scan_result.hpp>
#include <redfish/exceptions.hpp>
#include <redfish/redfish_rest_client.hpp>
#include <redfish/settings/metascan_sections.hpp>

namespace tarvolin::monitoring_modules::redfish {

namespace {

// What one supply shows; memberid and state are required, the rest fall back to "n/a".
struct supply_values {
    explicit supply_values(const libparser::parser_interface& supply)
        : memberid(supply.get_value_string("MemberId")),
          name(supply.get_value_string_or("Name", NOT_AVAILABLE)),
          model(supply.get_value_string_or("Model", NOT_AVAILABLE)),
          manufacturer(supply.get_value_string_or("Manufacturer", NOT_AVAILABLE)),
          serialnumber(supply.get_value_string_or("SerialNumber", NOT_AVAILABLE)),
          state(supply.get_value_string("Status.State")) {}

    std::string memberid;
    std::string name;
    std::string model;
    std::string manufacturer;
    std::string serialnumber;
    std::string state;
};

// One enabled supply's entry. The group holds the Power resource's path, which every supply's
// entry copies once counted; the supply's own texts move in.
void add_entry_of(metascan_entries& entries, settings::power_supply_metascan_group& group, supply_values supply) {
    group.memberid = std::move(supply.memberid);
    group.name = std::move(supply.name);
    group.model = std::move(supply.model);
    group.manufacturer = std::move(supply.manufacturer);
    group.serialnumber = std::move(supply.serialnumber);
    entries.add({"Power Supply: ", group.name, " (", group.serialnumber, ")"}, group,
                settings::power_supply_metascan_section::SECTION_NAME);
}

}  // namespace

void power_supply_metascan::work() {
    libzorihelper::responses::meta_scan_result result{sensor_id(), request_id()};
    const auto client = create_redfish_rest_client(container, settings, logger);
    metascan_entries entries{result, *client};

    const auto chassis_collection = client->get_service_of("Chassis", client->service_root);
    if (!chassis_collection) {
        throw exceptions::no_chassis_service_found();
    }
    const auto chassis_list = chassis_collection->get_array_of_objects("Members");
    runtime_log("Found Chassis:");
    if (chassis_list.empty()) {
        throw exceptions::no_chassis_found();
    }

    for (const auto& entry : chassis_list) {
        const auto chassis = client->get_resource_entry(entry->get_value_string(ODATA_ID));
        const auto power = client->get_service_of("Power", chassis);
        if (!power) {
            continue;
        }
        settings::power_supply_metascan_section section;
        section.group.path = power->get_value_string(ODATA_ID);
        for (const auto& supply_document : power->get_array_of_objects("PowerSupplies")) {
            supply_values supply{*supply_document};
            runtime_log("  - " + supply.memberid + ": " + supply.manufacturer + " " + supply.model + " " + supply.name +
                        " (" + supply.serialnumber + ") = " + supply.state);
            if (supply.state == "Enabled") {
                add_entry_of(entries, section.group, std::move(supply));
            }
        }
    }

    send_to_runtime(result);
}

}  // namespace tarvolin::monitoring_modules::redfish
