#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::monitoring_modules::module_harness {

// The settings block of CreateSensorInstance, ExecuteMetaScan and ExecuteCheck: one JSON object
// {"kind", "settings", "secrets", "channels", "persistent"} sent as exactly its bytes.
class settings_block final {
public:
    explicit settings_block(std::string kind);
    // Takes a block as read from a file. Its members are kept as they are, even ones the module
    // will refuse, so that a test can send a malformed block; throws exceptions::harness_error only
    // when `block` is not an object or "settings"/"secrets" are present but not objects.
    static settings_block from_json(nlohmann::json block);

    settings_block& set_kind(std::string kind);
    // A plain setting; removes the key from the secrets, since a key in both is refused.
    settings_block& set(const std::string& key, std::string value);
    // A secret setting; removes the key from the plain settings.
    settings_block& set_secret(const std::string& key, std::string value);
    // Removes the key from both.
    settings_block& erase(const std::string& key);
    // Adds every setting and secret of `defaults` whose key this block holds in neither.
    settings_block& fill_missing(const settings_block& defaults);
    // A channel the host already knows for the sensor.
    settings_block& add_channel(int id, std::string name);
    settings_block& set_persistent(const std::string& key, std::string value);

    bool has_setting(const std::string& key) const;
    bool has_secret(const std::string& key) const;
    const nlohmann::json& json() const noexcept { return block_; }
    // The bytes to pass as data/size.
    std::string serialize() const { return block_.dump(); }

private:
    settings_block() = default;
    nlohmann::json& member(const char* name);
    bool holds(const char* member_name, const std::string& key) const;

    nlohmann::json block_ = nlohmann::json::object();
};

// A block with every base, credential, connection and proxy key at its usual default (host
// "127.0.0.1", protocol "https", port "443", logging "enabled", empty user, proxy and secrets),
// plus, for a sensor kind with a known meta-scan group, every key of that group, empty.
settings_block default_block(std::string kind);

// "power_supply" from "power_supply_sensor", "power_supply_metascan" or "power_supply".
std::string kind_base(std::string_view kind);
// The full key of a meta-scan group field for the sensor or meta-scan kind:
// "<base>_metascan_section.<base>_metascan_group.<field>".
std::string metascan_key(std::string_view kind, std::string_view field);
// The fields of the kind's meta-scan group in their order; empty for a kind not of this module.
const std::vector<std::string>& metascan_fields(std::string_view kind);

// Setting keys of the connection and proxy settings, shared by every kind.
namespace setting_keys {
inline constexpr const char* host = "host";
inline constexpr const char* logging = "logging";
inline constexpr const char* timeout = "timeout";
inline constexpr const char* interval = "interval";
inline constexpr const char* ipversion = "ipversion";
inline constexpr const char* cloud_api_key = "tarvolincloudapikey";
inline constexpr const char* user = "redfish_credentials_section.credentials_group.user";
inline constexpr const char* password = "redfish_credentials_section.credentials_group.password";
inline constexpr const char* protocol = "redfish_credentials_section.connection_group.protocol";
inline constexpr const char* port = "redfish_credentials_section.connection_group.port";
inline constexpr const char* proxy_host = "httpproxy.httpproxygroup.name";
inline constexpr const char* proxy_port = "httpproxy.httpproxygroup.port";
inline constexpr const char* proxy_user = "httpproxy.httpproxygroup.user";
inline constexpr const char* proxy_password = "httpproxy.httpproxygroup.password";
}  // namespace setting_keys

}  // namespace tarvolin::monitoring_modules::module_harness
