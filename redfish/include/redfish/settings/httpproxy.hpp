#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <libzorihelper/data_wrapper_interface.hpp>
#include <libzorihelper/secure_string.hpp>

namespace tarvolin::monitoring_modules::redfish::settings {

// The optional HTTP proxy. All four keys must be present; an empty name or a port without a
// value means no proxy.
struct httpproxygroup {
    inline static const std::string GROUP_NAME{"httpproxygroup"};

    httpproxygroup(const libzorihelper::settings::data_wrapper_interface& wrapper, const std::string& section);

    std::string name;
    std::optional<std::int64_t> port;
    std::string user;
    libzorihelper::settings::secure_string password;
};

struct httpproxy {
    inline static const std::string SECTION_NAME{"httpproxy"};

    explicit httpproxy(const libzorihelper::settings::data_wrapper_interface& wrapper);

    httpproxygroup group;
};

}  // namespace tarvolin::monitoring_modules::redfish::settings
