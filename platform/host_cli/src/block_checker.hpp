#pragma once

#include "module_description.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::host_cli {

struct setting_fault {
    std::string key;
    std::string reason;  // never holds the value of a secret
};

// Judges a settings block as a host does before it sends one: the base settings by the host's own
// rules, then every setting of the sections that go with the kind, by the module's description
// (its module-information document, parsed), and by the module's own rules that a description
// cannot express (the length of a credential, the form of a host and of a proxy host). A
// description that is not an object leaves the base settings only. Faults come in the order the
// module reads the settings; keys and values are made printable.
std::vector<setting_fault> find_setting_faults(const nlohmann::json& block, block_call call,
                                               const nlohmann::json& description);

}  // namespace tarvolin::monitoring_modules::host_cli
