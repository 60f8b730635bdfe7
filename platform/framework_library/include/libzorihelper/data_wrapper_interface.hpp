#pragma once

#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::settings {

// Read access to the settings of one call by full key: plain keys for the base settings,
// section.group.field for the module's groups. Plain values and secrets are kept apart: each
// getter sees only its own kind, and an absent key raises
// utils::exceptions::setting_not_available naming the full key.
class data_wrapper_interface {
public:
    virtual ~data_wrapper_interface() = default;

    virtual const std::string& get_setting(const std::string& key) const = 0;
    // The clear text of a secret setting.
    virtual const std::string& get_secure_setting(const std::string& key) const = 0;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings
