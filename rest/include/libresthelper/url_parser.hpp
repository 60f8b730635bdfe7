#pragma once

#include <libresthelper/url_encoded_string.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvolin::monitoring_modules::libresthelper {

// Selects the parts that url_parser::get_url writes; host and port are always considered.
enum class url_part : unsigned {
    schema = 1,
    user_info = 2,
    path = 4,
    query = 8,
    fragment = 16,
};

constexpr url_part operator|(url_part left, url_part right) {
    return static_cast<url_part>(static_cast<unsigned>(left) | static_cast<unsigned>(right));
}

constexpr bool has_part(url_part mask, url_part part) {
    return (static_cast<unsigned>(mask) & static_cast<unsigned>(part)) != 0;
}

inline constexpr url_part server_parts = url_part::schema | url_part::user_info;
inline constexpr url_part all_parts =
    url_part::schema | url_part::user_info | url_part::path | url_part::query | url_part::fragment;
// Everything except the user information: what error texts may show of a URL.
inline constexpr url_part parts_without_user_info =
    url_part::schema | url_part::path | url_part::query | url_part::fragment;

// Splits a URL into its parts, lets single parts be replaced and writes any selection back.
// The text is scanned by hand, in one pass per part, so that long paths cost no recursion.
class url_parser {
public:
    // The text is taken as already encoded. Without allow_relative a host is required.
    url_parser(std::string url, bool allow_relative);

    // Parses url with allow_relative; a missing scheme follows from the port (any port
    // without a default scheme gives "https"), a missing host is the fallback host.
    static url_parser with_fallback(const std::string& url, const std::string& fallback_host);

    void parse(const url_encoded_string& url, bool allow_relative);

    void set_schema(const std::string& schema);
    // Brackets around an IPv6 literal are dropped; an empty text empties the host.
    void set_host(const std::string& host);
    void set_path(const url_encoded_string& path);
    // One leading "?" is dropped.
    void set_query(const url_encoded_string& query);

    url_encoded_string get_url(const url_part& parts) const;
    url_encoded_string get_server_info() const;
    url_encoded_string get_full_path(bool with_query, bool with_fragment) const;

    std::string schema;
    std::string user;
    std::string password;
    std::string host;
    std::uint16_t port = 0;
    url_encoded_string path;
    url_encoded_string query;
    url_encoded_string fragment;

private:
    url_parser() = default;
};

// A URL text fit for error messages: the user information, where the text may hold one,
// is removed.
std::string without_user_info(const std::string& url);

// Where the authority of a URL text begins: after "scheme:" when "//" follows the colon, then
// after an optional "//".
std::size_t url_authority_begin(std::string_view text);

}  // namespace tarvolin::monitoring_modules::libresthelper
