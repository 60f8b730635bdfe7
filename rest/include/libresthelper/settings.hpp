#pragma once

#include <libresthelper/authentication_provider_interface.hpp>
#include <libresthelper/proxy_settings.hpp>
#include <libresthelper/rest_cookies.hpp>
#include <libresthelper/rest_headers.hpp>
#include <libresthelper/server_info.hpp>
#include <libstringutils/secret_mask.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tarvolin::monitoring_modules::libresthelper {

// The limit for connecting and for the whole of every Redfish request.
inline constexpr std::chrono::seconds DEFAULT_REQUEST_TIMEOUT{30};

// The whole configuration of one REST transport. The service container keeps one live
// transport per distinct value, found again by get_hash and operator==.
struct settings {
    settings(const std::string& schema, const std::string& host, std::optional<std::uint16_t> port,
             const std::chrono::seconds& timeout);

    // Replaces the value of a header with exactly the same name, or adds the pair.
    settings& add_header(const std::pair<std::string, std::string>& header);

    std::size_t get_hash() const noexcept;

    // Providers compare by identity: values built separately are never equal.
    bool operator==(const settings& other) const;

    server_info server;
    std::shared_ptr<authentication_provider_interface> authentication;  // shared by copies
    rest_headers headers;  // sent with every request, before the request's own
    rest_cookies cookies;  // sent with every request
    std::chrono::seconds timeout;
    std::optional<proxy_settings> proxy;
    bool verify_tls = true;  // certificate and host name, of the server and a TLS proxy
};

// What of the module's own secrets a text about a request to these settings may quote: the
// credential of the authentication provider (its header's token and the password) and the
// proxy's password and Basic token. Texts from the server are masked with it before they go
// into a log line or a message.
libstringutils::secret_mask secret_mask_of(const authentication_provider_interface* authentication,
                                           const std::optional<proxy_settings>& proxy);
libstringutils::secret_mask secret_mask_of(const settings& rest_settings);

}  // namespace tarvolin::monitoring_modules::libresthelper

template <>
struct std::hash<tarvolin::monitoring_modules::libresthelper::settings> {
    std::size_t operator()(const tarvolin::monitoring_modules::libresthelper::settings& value) const noexcept {
        return value.get_hash();
    }
};
