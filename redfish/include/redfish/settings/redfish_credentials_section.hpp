#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <libzorihelper/data_wrapper_interface.hpp>
#include <libzorihelper/secure_string.hpp>
#include <redfish/settings/protocol.hpp>

namespace tarvolin::monitoring_modules::redfish::settings {

// The longest user or password, of the server and of the proxy, that a settings block may hold.
// Management controllers take passwords of 20 to 127 characters and shorter user names; the
// Basic line of a user and password of this length takes under 3 KiB, far within what libcurl and
// servers take in a request's head.
inline constexpr std::size_t MAX_CREDENTIAL_BYTES = 1024;

// "<section>.credentials_group.user" and ".password" (the password through the secret getter).
struct credentials_group {
    inline static const std::string GROUP_NAME{"credentials_group"};

    credentials_group(const libzorihelper::settings::data_wrapper_interface& wrapper, const std::string& section);

    std::string user;
    libzorihelper::settings::secure_string password;
};

// "<section>.connection_group.protocol" and ".port" (1 to 65535, required).
struct connection_group {
    inline static const std::string GROUP_NAME{"connection_group"};

    connection_group(const libzorihelper::settings::data_wrapper_interface& wrapper, const std::string& section);

    // The type is written with its namespace because the member has the same name and would
    // otherwise hide it.
    settings::protocol protocol;
    // Wide enough to hold an out-of-range number such as 65536 unchanged, so that it can be
    // refused instead of wrapping to 0 as in 16 bits.
    std::int64_t port;
};

struct redfish_credentials_section {
    inline static const std::string SECTION_NAME{"redfish_credentials_section"};

    explicit redfish_credentials_section(const libzorihelper::settings::data_wrapper_interface& wrapper);

    credentials_group credentials;
    connection_group connection;
};

}  // namespace tarvolin::monitoring_modules::redfish::settings
