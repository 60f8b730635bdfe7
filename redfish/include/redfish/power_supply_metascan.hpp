#pragma once

#include <libzorihelper/metascans/metascan_base.hpp>
#include <redfish/settings/aggregates.hpp>

namespace tarvolin::monitoring_modules::redfish {

// Lists the enabled power supplies of every chassis for the power supply sensor: one entry per
// supply whose "Status.State" is "Enabled", carrying the Power resource's path and the supply's
// "MemberId" with the texts shown to the user. Sends no progress messages.
class power_supply_metascan final : public libzorihelper::metascans::metascan_base<settings::power_supply_metascan> {
public:
    using metascan_base::metascan_base;

    // Sends one result with every entry, or throws and sends nothing.
    void work() override;
};

}  // namespace tarvolin::monitoring_modules::redfish
