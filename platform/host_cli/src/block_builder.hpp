#pragma once

#include "command_line.hpp"
#include "module_description.hpp"

#include <module_harness/settings_block.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace tarvolin::monitoring_modules::host_cli {

// Reads an environment variable; empty optional when unset.
using environment_reader = std::function<std::optional<std::string>(const std::string&)>;

// The kind as the module knows it: "power_supply" becomes "power_supply_sensor" for a sensor,
// "power_supply_metascan" for a meta-scan; a check defaults to "redfish_check".
std::string full_kind(command what, const std::string& kind);

// The export that a command sends its block with.
block_call call_of(command what);

// The settings block of a check, meta-scan or sensor call as the user gives it: the settings file
// (if any), then the options in their order, then the secrets and the channels. Throws
// exceptions::usage_error for unreadable or invalid files.
module_harness::settings_block build_settings_block(const options& parsed,
                                                    const environment_reader& environment);

// Fills every key the block still lacks, as a host fills the fields a user left alone, then
// leaves out what --unset names. A setting that the module's description lists for the call gets
// the description's default, else the empty text; one that is required and has no default stays
// missing, for the user to give. Every other key (the base settings; every setting when the
// description does not list the kind) gets the host's usual default.
void fill_defaults(module_harness::settings_block& block, const options& parsed,
                   const nlohmann::json& description);

}  // namespace tarvolin::monitoring_modules::host_cli
