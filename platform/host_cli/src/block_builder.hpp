#pragma once

#include "command_line.hpp"

#include <module_harness/settings_block.hpp>

#include <functional>
#include <optional>
#include <string>

namespace tarvolin::monitoring_modules::host_cli {

// Reads an environment variable; empty optional when unset.
using environment_reader = std::function<std::optional<std::string>(const std::string&)>;

// The kind as the module knows it: "power_supply" becomes "power_supply_sensor" for a sensor,
// "power_supply_metascan" for a meta-scan; a check defaults to "redfish_check".
std::string full_kind(command what, const std::string& kind);

// The settings block of a check, meta-scan or sensor call: the settings file (if any), then the
// options in their order, then the secrets, then the defaults for every key still missing, then
// --unset. Throws exceptions::usage_error for unreadable or invalid files.
module_harness::settings_block build_settings_block(const options& parsed,
                                                    const environment_reader& environment);

}  // namespace tarvolin::monitoring_modules::host_cli
