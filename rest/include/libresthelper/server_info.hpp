#pragma once

#include <libresthelper/url_parser.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace tarvolin::monitoring_modules::libresthelper {

// The server a REST client talks to: scheme, optional user information, host and port.
// Paths come with each request, so a URL with a path, query or fragment is refused.
class server_info {
public:
    // The host is inserted unchanged: an IPv6 literal must already be in brackets.
    server_info(const std::string& schema, const std::string& host, std::optional<std::uint16_t> port);
    explicit server_info(std::string url);
    explicit server_info(url_parser url);

    // Scheme, user information, host and port; a default port is left out. Made once, so that
    // reading it allocates nothing (settings hash it in a noexcept function).
    const std::string& get() const noexcept { return text; }
    // As get(), without the user information: the form for error texts.
    std::string get_without_user_info() const;

    bool operator==(const server_info& other) const { return get() == other.get(); }

private:
    url_parser url;
    std::string text;
};

}  // namespace tarvolin::monitoring_modules::libresthelper
