#include <redfish/settings/httpproxy.hpp>
#include <redfish/settings/redfish_credentials_section.hpp>

#include "setting_readers.hpp"

namespace tarvolin::monitoring_modules::redfish::settings {

using detail::setting_key;

credentials_group::credentials_group(const libzorihelper::settings::data_wrapper_interface& wrapper,
                                     const std::string& section)
    : user{detail::read_credential(wrapper, setting_key(section, GROUP_NAME, "user"))},
      password{detail::read_secret_credential(wrapper, setting_key(section, GROUP_NAME, "password"))} {}

// Ports such as 1 and 65535 pass the range rule of read_port, while 0 lies outside it.
connection_group::connection_group(const libzorihelper::settings::data_wrapper_interface& wrapper,
                                   const std::string& section)
    : protocol{libzorihelper::settings::kind_singleselection::parse_and_validate<settings::protocol>(
          wrapper.get_setting(setting_key(section, GROUP_NAME, "protocol")))},
      // The port is required: a setting without a value fails with std::bad_optional_access.
      port{detail::read_port(wrapper, setting_key(section, GROUP_NAME, "port")).value()} {}

redfish_credentials_section::redfish_credentials_section(const libzorihelper::settings::data_wrapper_interface& wrapper)
    : credentials{wrapper, SECTION_NAME}, connection{wrapper, SECTION_NAME} {}

httpproxygroup::httpproxygroup(const libzorihelper::settings::data_wrapper_interface& wrapper,
                               const std::string& section)
    : name{detail::read_proxy_host(wrapper, setting_key(section, GROUP_NAME, "name"))},
      port{detail::read_port(wrapper, setting_key(section, GROUP_NAME, "port"))},
      user{detail::read_credential(wrapper, setting_key(section, GROUP_NAME, "user"))},
      password{detail::read_secret_credential(wrapper, setting_key(section, GROUP_NAME, "password"))} {}

httpproxy::httpproxy(const libzorihelper::settings::data_wrapper_interface& wrapper)
    : group{wrapper, SECTION_NAME} {}

}  // namespace tarvolin::monitoring_modules::redfish::settings
