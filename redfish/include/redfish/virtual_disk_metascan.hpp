#pragma once

#include <memory>
#include <string>

#include <libparser/parser_interface.hpp>
#include <libresthelper/url_encoded_string.hpp>
#include <libzorihelper/meta_scan_result.hpp>
#include <libzorihelper/metascans/metascan_base.hpp>
#include <redfish/redfish_rest_client.hpp>
#include <redfish/settings/aggregates.hpp>

namespace tarvolin::monitoring_modules::redfish {

// Lists the volumes of every storage resource of every computer system, and of a Storage
// collection the service root links, for the virtual disk sensor: one entry per volume, carrying
// the volume's and its system's paths with the system's UUID and the texts shown to the user.
// Reports its progress (33, 66, then one step per system and one for the service root, never 100).
class virtual_disk_metascan final : public libzorihelper::metascans::metascan_base<settings::virtual_disk_metascan> {
public:
    using metascan_base::metascan_base;

    // Sends one result with every entry, or throws and sends nothing.
    void work() override;

    // Adds one entry for every volume of every storage resource of the system.
    void add_volumes_from(libzorihelper::responses::meta_scan_result& result,
                          const std::unique_ptr<redfish_rest_client>& client,
                          const std::shared_ptr<libparser::parser_interface>& system,
                          const libresthelper::url_encoded_string& system_path, const std::string& system_uuid);
};

}  // namespace tarvolin::monitoring_modules::redfish
