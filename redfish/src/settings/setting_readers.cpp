#include "setting_readers.hpp"

#include <libresthelper/proxy_settings.hpp>
#include <libzorihelper/kind_integer.hpp>
#include <libzorihelper/kind_securestring.hpp>
#include <libzorihelper/kind_string.hpp>
#include <libzorihelper/library_exceptions.hpp>
#include <redfish/settings/redfish_credentials_section.hpp>

namespace tarvolin::monitoring_modules::redfish::settings::detail {

namespace zs = libzorihelper::settings;
namespace zx = libzorihelper::utils::exceptions;

namespace {

std::string within_credential_limit(std::string text, const std::string& key) {
    if (text.size() > MAX_CREDENTIAL_BYTES) {
        throw zx::string_too_long(key, std::to_string(text.size()), std::to_string(MAX_CREDENTIAL_BYTES));
    }
    return text;
}

// Why a proxy's host text is refused, in the words of the setting.
const char* proxy_host_refusal(libresthelper::proxy_host_fault fault) {
    using libresthelper::proxy_host_fault;
    switch (fault) {
    case proxy_host_fault::scheme:
        return "A scheme (\"://\") has no place in it: the proxy is always an HTTP proxy.";
    case proxy_host_fault::user_info:
        return "User information (\"@\") has no place in it: the proxy user and password are settings of their own.";
    case proxy_host_fault::port:
        return "A port has no place in it: the proxy port is a setting of its own.";
    case proxy_host_fault::path:
        return "A path has no place in it: a host name or an IP address is expected.";
    default:
        return "A host name or an IP address is expected.";
    }
}

}  // namespace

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

std::optional<std::int64_t> read_port(const zs::data_wrapper_interface& wrapper, const std::string& key) {
    return zs::kind_integer::parse_and_validate(wrapper.get_setting(key), zs::kind_integer::validation_rules{1, 65535});
}

std::string read_credential(const zs::data_wrapper_interface& wrapper, const std::string& key) {
    return within_credential_limit(read_text(wrapper, key), key);
}

zs::secure_string read_secret_credential(const zs::data_wrapper_interface& wrapper, const std::string& key) {
    const zs::kind_securestring::validation_rules rules{0, ".*"};
    return zs::secure_string{within_credential_limit(
        zs::kind_securestring::parse_and_validate(wrapper.get_secure_setting(key), rules), key)};
}

std::string read_proxy_host(const zs::data_wrapper_interface& wrapper, const std::string& key) {
    auto host = read_text(wrapper, key);
    // Empty: no proxy.
    const auto fault = host.empty() ? libresthelper::proxy_host_fault::none : libresthelper::proxy_host_fault_of(host);
    if (fault != libresthelper::proxy_host_fault::none) {
        throw zx::setting_invalid(key, proxy_host_refusal(fault));
    }
    return host;
}

}  // namespace tarvolin::monitoring_modules::redfish::settings::detail
