#include <libzorihelper/base_settings.hpp>
#include <libzorihelper/kind_integer.hpp>
#include <libzorihelper/kind_securestring.hpp>
#include <libzorihelper/kind_string.hpp>
#include <libzorihelper/library_exceptions.hpp>

namespace tarvolin::monitoring_modules::libzorihelper::settings {

namespace {

constexpr std::int64_t default_interval = 60;

// A host is a name or an address. User information in it would reach the server as credentials
// of their own, beside the module's.
std::string read_host(const data_wrapper_interface& wrapper) {
    auto host = kind_string::parse_and_validate(wrapper.get_setting("host"), kind_string::validation_rules{0});
    if (host.find('@') != std::string::npos) {
        throw utils::exceptions::setting_invalid(
            "host",
            "User information (\"@\") has no place in a host: the user and password are settings of their own.");
    }
    return host;
}

}  // namespace

// Members are filled in the reading order, so the first bad setting in that order is the one
// reported. The secret is read in the initialiser because secure_string has no default.
base_settings::base_settings(const data_wrapper_interface& wrapper)
    : host(read_host(wrapper)),
      logging(kind_singleselection::parse_and_validate<settings::logging>(wrapper.get_setting("logging"))),
      interval(default_interval),
      timeout(kind_integer::parse_and_validate(wrapper.get_setting("timeout"), {0, std::nullopt}).value()),
      cloud_api_key(kind_securestring::parse_and_validate(wrapper.get_secure_setting("tarvolincloudapikey"),
                                                          kind_securestring::validation_rules{0, ".*"})),
      ipversion(from_string<ip_version>(wrapper.get_setting("ipversion"))) {
    try {
        interval = kind_integer::parse_and_validate(wrapper.get_setting("interval"), {1, std::nullopt}).value();
    } catch (const utils::exceptions::setting_not_available&) {
        // The host may leave the interval out; it keeps its default.
    }
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings
