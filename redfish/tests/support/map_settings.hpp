/*
 * Serves settings from two in-memory maps and records each lookup, so tests can check which keys
 * were read, in what order and through which getter. Both getters share one lookup that records
 * first and then returns the value or throws. Tests usually take the filled block from
 * connection_block() and change its public maps before building settings from it.
 */
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <libzorihelper/data_wrapper_interface.hpp>
#include <libzorihelper/exceptions.hpp>

namespace tarvolin::monitoring_modules::redfish::testing {

// A settings block as two maps, plain values and secrets, that records every key asked for.
class map_settings final : public libzorihelper::settings::data_wrapper_interface {
public:
    struct request {
        std::string key;
        bool secret;
        bool operator==(const request&) const = default;
    };

    // Returns a reference into the map, which ends when the entry is erased or the map is
    // reassigned. There is no fallback to the secrets, so a key stored in the wrong map counts as
    // missing.
    const std::string& get_setting(const std::string& key) const override { return find(values, key, false); }
    const std::string& get_secure_setting(const std::string& key) const override { return find(secrets, key, true); }

    std::vector<std::string> asked_keys() const {
        std::vector<std::string> keys;
        for (const auto& r : asked) {
            keys.push_back(r.key);
        }
        return keys;
    }

    std::map<std::string, std::string> values;
    std::map<std::string, std::string> secrets;
    // Mutable because the getters are const and still have to record. Copying a block copies its
    // record too.
    mutable std::vector<request> asked;

private:
    const std::string& find(const std::map<std::string, std::string>& map, const std::string& key, bool secret) const {
        // Recorded before the lookup, so a key that is not found is still the last entry when the
        // exception leaves.
        asked.push_back({key, secret});
        const auto found = map.find(key);
        if (found == map.end()) {
            // Only an absent key raises; an empty value is returned like any other.
            throw libzorihelper::utils::exceptions::setting_not_available(key);
        }
        return found->second;
    }
};

// A complete block for a meta-scan or the check: base settings, credentials, connection, no proxy.
inline map_settings connection_block() {
    map_settings block;
    block.values = {
        {"host", "127.0.0.1"},
        {"logging", "disabled"},
        {"timeout", "60"},
        {"ipversion", "IPv4"},
        {"interval", "60"},
        {"redfish_credentials_section.credentials_group.user", "admin"},
        {"redfish_credentials_section.connection_group.protocol", "https"},
        {"redfish_credentials_section.connection_group.port", "443"},
        {"httpproxy.httpproxygroup.name", ""},
        {"httpproxy.httpproxygroup.port", ""},
        {"httpproxy.httpproxygroup.user", ""},
    };
    block.secrets = {
        {"tarvolincloudapikey", ""},
        {"redfish_credentials_section.credentials_group.password", "secret"},
        {"httpproxy.httpproxygroup.password", ""},
    };
    return block;
}

}  // namespace tarvolin::monitoring_modules::redfish::testing
