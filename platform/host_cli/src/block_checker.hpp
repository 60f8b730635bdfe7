#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::host_cli {

// The export a block went with; it says where the module's description lists the block's kind.
enum class block_call { create_sensor, meta_scan, check };

struct setting_fault {
    std::string key;
    std::string reason;  // never holds the value of a secret
};

// Judges a settings block as a host does before it sends one: the base settings by the host's own
// rules, then every setting of the sections that go with the kind, by the module's description
// (its module-information document, parsed). A description that is not an object leaves the base
// settings only. Faults come in the order the module reads the settings; keys and values are
// made printable.
std::vector<setting_fault> find_setting_faults(const nlohmann::json& block, block_call call,
                                               const nlohmann::json& description);

}  // namespace tarvolin::monitoring_modules::host_cli
