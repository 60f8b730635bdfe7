#pragma once

#include <cstdint>
#include <optional>
#include <array>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <libzorihelper/data_wrapper_interface.hpp>
#include <libzorihelper/secure_string.hpp>
#include <redfish/settings/metascan_sections.hpp>

namespace tarvolin::monitoring_modules::redfish::settings::detail {

// "<section>.<group>.<field>": the only form in which a module setting is asked for.
std::string setting_key(const std::string& section, const std::string& group, std::string_view field);

// Value getter, string kind with its default rules.
std::string read_text(const libzorihelper::settings::data_wrapper_interface& wrapper, const std::string& key);

// read_text for a user, and the secret getter with the secure-string kind and the pattern ".*"
// for a password: one longer than MAX_CREDENTIAL_BYTES is refused with string_too_long, which
// names the key and the limit and never quotes the text.
std::string read_credential(const libzorihelper::settings::data_wrapper_interface& wrapper, const std::string& key);
libzorihelper::settings::secure_string read_secret_credential(
    const libzorihelper::settings::data_wrapper_interface& wrapper, const std::string& key);

// read_text for a proxy's host: a text that is no host name or IP address is refused with
// setting_invalid, which names the key and the fault and never quotes the text (it may hold
// credentials).
std::string read_proxy_host(const libzorihelper::settings::data_wrapper_interface& wrapper, const std::string& key);

// Value getter, integer kind within 1 to 65535; empty when the setting carries no value.
std::optional<std::int64_t> read_port(const libzorihelper::settings::data_wrapper_interface& wrapper,
                                      const std::string& key);

template <typename Group>
struct text_field {
    std::string_view name;
    std::string Group::*member;
};

// Reads the fields in table order, each under its full key.
template <typename Group, std::size_t N>
void read_fields(Group& group, const std::array<text_field<Group>, N>& fields,
                 const libzorihelper::settings::data_wrapper_interface& wrapper, const std::string& section) {
    for (const auto& field : fields) {
        group.*field.member = read_text(wrapper, setting_key(section, Group::GROUP_NAME, field.name));
    }
}

// A group given as an rvalue moves its fields into the map.
template <typename Group, std::size_t N>
setting_map fields_to_map(Group&& group, const std::array<text_field<std::remove_cvref_t<Group>>, N>& fields,
                          const std::string& section) {
    setting_map map;
    for (const auto& field : fields) {
        map.emplace(setting_key(section, std::remove_cvref_t<Group>::GROUP_NAME, field.name),
                    std::forward<Group>(group).*field.member);
    }
    return map;
}

template <typename Group, std::size_t N>
void visit_fields(const Group& group, const std::array<text_field<Group>, N>& fields, const setting_visitor& visitor) {
    for (const auto& field : fields) {
        visitor(field.name, group.*field.member);
    }
}

}  // namespace tarvolin::monitoring_modules::redfish::settings::detail
