#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tarvolin::monitoring_modules::libresthelper {

// What a proxy's host text holds that is no host name or IP address. libcurl would read a scheme
// in it as the proxy's type (SOCKS among them), a port as the proxy's port, and user information
// as its credentials, so such a text is refused rather than handed to libcurl.
enum class proxy_host_fault { none, scheme, user_info, port, path, no_host };

// none for a host name (labels of letters, digits, "-" and "_" parted by single dots, one dot at
// the end allowed), an IPv4 address, or an IPv6 address with or without brackets.
proxy_host_fault proxy_host_fault_of(std::string_view host);

// The HTTP proxy through which every request is tunnelled with CONNECT.
struct proxy_settings {
    std::string host;
    std::uint16_t port = 0;
    std::string user;  // empty: the proxy is used without authentication
    std::string password;

    std::size_t get_hash() const noexcept;
    bool operator==(const proxy_settings& other) const = default;
};

// A proxy from a proxy setting group (name, optional port, user, secure password); none
// unless both a name and a port are set. The password is read only with a user.
template <class Group>
std::optional<proxy_settings> proxy_settings_from_proxy_group(const Group& group) {
    if (group.name.empty() || !group.port.has_value()) {
        return std::nullopt;
    }
    const auto port = *group.port;
    // The group's own range check keeps the port valid; never wrap one that is not.
    if (!std::in_range<std::uint16_t>(port)) {
        throw std::out_of_range("proxy port out of range");
    }
    proxy_settings proxy{group.name, static_cast<std::uint16_t>(port), {}, {}};
    if (!group.user.empty()) {
        proxy.user = group.user;
        proxy.password = group.password.get_as_plaintext();
    }
    return proxy;
}

}  // namespace tarvolin::monitoring_modules::libresthelper

template <>
struct std::hash<tarvolin::monitoring_modules::libresthelper::proxy_settings> {
    std::size_t operator()(const tarvolin::monitoring_modules::libresthelper::proxy_settings& proxy) const noexcept {
        return proxy.get_hash();
    }
};
