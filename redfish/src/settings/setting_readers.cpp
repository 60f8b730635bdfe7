/*
 * Builds the dotted setting keys and turns the values found under them into text, secrets and
 * ports. Each reader fetches from the wrapper and lets the matching libzorihelper kind parse and
 * validate; nothing is caught here, so failures reach the section constructors.
 */
#include "setting_readers.hpp"

#include <libzorihelper/kind_integer.hpp>
#include <libzorihelper/kind_securestring.hpp>
#include <libzorihelper/kind_string.hpp>

namespace tarvolin::monitoring_modules::redfish::settings::detail {

namespace zs = libzorihelper::settings;

std::string setting_key(const std::string& section, const std::string& group, std::string_view field) {
    std::string key;
    // The 2 is for the dots: section "a", group "bc" and field "d" need 1 + 2 + 1 + 2 = 6
    // characters for "a.bc.d".
    key.reserve(section.size() + group.size() + field.size() + 2);
    key += section;
    key += '.';
    key += group;
    key += '.';
    key += field;
    return key;
}

std::string read_text(const zs::data_wrapper_interface& wrapper, const std::string& key) {
    return zs::kind_string::parse_and_validate(wrapper.get_setting(key), zs::kind_string::validation_rules{0});
}

zs::secure_string read_secret(const zs::data_wrapper_interface& wrapper, const std::string& key) {
    const zs::kind_securestring::validation_rules rules{0, ".*"};
    return zs::secure_string{zs::kind_securestring::parse_and_validate(wrapper.get_secure_setting(key), rules)};
}

std::optional<std::int64_t> read_port(const zs::data_wrapper_interface& wrapper, const std::string& key) {
    return zs::kind_integer::parse_and_validate(wrapper.get_setting(key), zs::kind_integer::validation_rules{1, 65535});
}

}  // namespace tarvolin::monitoring_modules::redfish::settings::detail
