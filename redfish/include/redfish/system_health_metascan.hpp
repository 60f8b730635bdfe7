#pragma once

#include <libzorihelper/metascans/metascan_base.hpp>
#include <redfish/settings/aggregates.hpp>

namespace tarvolin::monitoring_modules::redfish {

// Lists the computer systems of the service's Systems collection for the system health sensor:
// one entry per system, carrying its path and UUID with the texts shown to the user. Reports its
// progress (33, 66, then one step per system, never 100).
class system_health_metascan final
    : public libzorihelper::metascans::metascan_base<settings::system_health_metascan> {
public:
    using metascan_base::metascan_base;

    // Sends one result with every entry, or throws and sends nothing.
    void work() override;
};

}  // namespace tarvolin::monitoring_modules::redfish
