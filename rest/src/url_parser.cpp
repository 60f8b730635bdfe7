/*
 * Takes URL texts apart and puts them together again. parse splits the text into schema,
 * authority, path, query and fragment, then the authority into user, password, host and port
 * digits, and fills a new object from these pieces. get_url goes the other way and joins the
 * stored parts. The host is stored without its IPv6 brackets, and port 0 stands for "no port
 * known". Text that cannot be read raises invalid_url, with the user information cut from the
 * message.
 */
#include <libresthelper/exceptions.hpp>
#include <libresthelper/url_parser.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tarvolin::monitoring_modules::libresthelper {

namespace {

// Read in both directions: parse fills in a missing port by schema, get_url leaves out a port that
// the schema implies, and with_fallback finds a schema by port. Names and ports must therefore
// both stay unique.
constexpr std::array<std::pair<std::string_view, std::uint16_t>, 4> DEFAULT_PORTS{{
    {"ftp", 21},
    {"ssh", 22},
    {"http", 80},
    {"https", 443},
}};

std::optional<std::uint16_t> default_port_of(std::string_view schema) {
    for (const auto& [name, port] : DEFAULT_PORTS) {
        if (name == schema) {
            return port;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> schema_of_port(std::uint16_t port) {
    for (const auto& [name, default_port] : DEFAULT_PORTS) {
        if (default_port == port) {
            return name;
        }
    }
    return std::nullopt;
}

bool contains(std::string_view text, char c) {
    return text.find(c) != std::string_view::npos;
}


// The parts of a URL text, as the expression
// ^(([^:/?#]+):(?=//))?((//)?([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))? splits it.
struct url_pieces {
    // The pieces are views into the text that was split, so that text must outlive them. An empty
    // optional means that the delimiter was absent; "h?" has a query, though an empty one.
    std::optional<std::string_view> schema;
    std::size_t authority_position = 0;
    std::string_view authority;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

// False when the text does not match: "." takes no line feed or carriage return.
bool split_url(std::string_view text, url_pieces& pieces) {
    // The schema counts only with "//" behind its colon. In "host:80/x" the colon is followed by
    // "80", so there is no schema and "host:80" becomes the authority.
    const auto end_of_schema = text.find_first_of(":/?#");
    if (end_of_schema != std::string_view::npos && end_of_schema > 0 && text[end_of_schema] == ':' &&
        text.substr(end_of_schema + 1, 2) == "//") {
        pieces.schema = text.substr(0, end_of_schema);
    }
    auto position = url_authority_begin(text);
    pieces.authority_position = position;
    auto end = std::min(text.find_first_of("/?#", position), text.size());
    pieces.authority = text.substr(position, end - position);
    position = end;
    end = std::min(text.find_first_of("?#", position), text.size());
    pieces.path = text.substr(position, end - position);
    position = end;
    if (position < text.size() && text[position] == '?') {
        end = std::min(text.find('#', position), text.size());
        pieces.query = text.substr(position + 1, end - position - 1);
        position = end;
    }
    if (position < text.size()) {
        pieces.fragment = text.substr(position + 1);
        // By now the other pieces are filled in, which lets parse cut the user information from
        // its error text even when this check fails.
        if (pieces.fragment->find_first_of("\r\n") != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// The parts of an authority, as ^(([^:]+)(:([^@]+))?@)?(\[[a-f\d:]*\]|[^\[\]@:]*)(?::(\d+)?)?$
// splits it, except that an empty password is accepted: get_url writes "user:@host" for a
// user without one and must be able to read it back.
struct authority_pieces {
    std::optional<std::string_view> user;
    std::optional<std::string_view> password;
    // Lets parse cut exactly these characters from an error text: 4 for "u:p@h".
    std::size_t user_info_length = 0;  // including the "@"
    std::string_view host;
    std::optional<std::string_view> port_digits;
};

// The part after the host: nothing, ":" or ":" and digits.
bool split_port(std::string_view rest, authority_pieces& pieces) {
    if (rest.empty()) {
        return true;
    }
    if (rest[0] != ':') {
        return false;
    }
    const auto digits = rest.substr(1);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    // A colon without digits is accepted and leaves port_digits empty, so the default port of the
    // schema stays in force.
    if (!digits.empty()) {
        pieces.port_digits = digits;
    }
    return true;
}

bool split_host_and_port(std::string_view text, authority_pieces& pieces) {
    if (!text.empty() && text[0] == '[') {
        // Finds the first character that cannot belong to an IPv6 literal, which has to be the
        // closing bracket. "[::1]:443" has it at 4, leaving ":443" for split_port. Only lower-case
        // hex digits are taken.
        const auto close = text.find_first_not_of("abcdef0123456789:", 1);
        authority_pieces bracketed = pieces;
        if (close != std::string_view::npos && text[close] == ']' &&
            split_port(text.substr(close + 1), bracketed)) {
            bracketed.host = text.substr(0, close + 1);
            pieces = bracketed;
            return true;
        }
    }
    // A text that starts with "[" but failed above stops here at 0, and split_port then refuses
    // the bracket.
    const auto end_of_host = std::min(text.find_first_of("[]@:"), text.size());
    pieces.host = text.substr(0, end_of_host);
    return split_port(text.substr(end_of_host), pieces);
}

// Tries the splits in the order the expression's backtracking does. Only the last "@" can
// end a user without password, since the host takes no "@"; so each text is looked at once.
bool split_authority(std::string_view text, authority_pieces& pieces) {
    const auto colon = text.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        // The password ends at the first "@" after the colon. "u:p@x@h" leaves "x@h" as the host,
        // which is refused, so an "@" inside a password must be percent-encoded.
        const auto at = text.find('@', colon + 1);
        authority_pieces candidate;
        if (at != std::string_view::npos && split_host_and_port(text.substr(at + 1), candidate)) {
            candidate.user = text.substr(0, colon);
            candidate.password = text.substr(colon + 1, at - colon - 1);
            candidate.user_info_length = at + 1;
            pieces = candidate;
            return true;
        }
    }
    const auto last_at = text.rfind('@');
    // The "@" must come before the first colon, so that a colon can only belong to the host or
    // port: "user@h:80" has it at 4, ahead of the colon at 6. min covers a text without a colon,
    // where "a@b@h" gives the user "a@b".
    if (last_at != std::string_view::npos && last_at > 0 && last_at < std::min(colon, text.size())) {
        authority_pieces candidate;
        if (split_host_and_port(text.substr(last_at + 1), candidate)) {
            candidate.user = text.substr(0, last_at);
            candidate.user_info_length = last_at + 1;
            pieces = candidate;
            return true;
        }
    }
    return split_host_and_port(text, pieces);
}

// ^(\[([a-f\d:]+)\]|[^\[\]]+)$: an IPv6 literal in brackets, or anything without brackets.
std::optional<std::string> parse_host(const std::string& text) {
    if (text.empty()) {
        return text;
    }
    // Requires at least one character between the brackets. split_host_and_port lets "[]" through,
    // and it is refused here.
    if (text.size() >= 3 && text.front() == '[' && text.back() == ']' &&
        text.find_first_not_of("abcdef0123456789:", 1) == text.size() - 1) {
        return text.substr(1, text.size() - 2);
    }
    if (text.find_first_of("[]") == std::string::npos) {
        return text;
    }
    return std::nullopt;
}

// Digits of any length; nothing above 65535 is a port.
std::optional<std::uint16_t> parse_port(std::string_view digits) {
    unsigned long value = 0;
    for (const char digit : digits) {
        value = value * 10 + static_cast<unsigned long>(digit - '0');
        // Checking after each digit keeps value at 655359 or less, so a long run of digits cannot
        // overflow it. Leading zeros do no harm: "00080" gives 80.
        if (value > 65535) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

// Where the authority of a URL text begins: after "scheme:" when "//" follows the colon,
// then after an optional "//".
std::size_t url_authority_begin(std::string_view text) {
    std::size_t position = 0;
    const auto end_of_schema = text.find_first_of(":/?#");
    if (end_of_schema != std::string_view::npos && end_of_schema > 0 && text[end_of_schema] == ':' &&
        text.substr(end_of_schema + 1, 2) == "//") {
        position = end_of_schema + 1;
    }
    if (text.substr(position, 2) == "//") {
        position += 2;
    }
    return position;
}

std::string without_user_info(const std::string& url) {
    const auto begin = url_authority_begin(url);
    const auto at = url.rfind('@');
    if (at == std::string::npos || at < begin) {
        return url;
    }
    return url.substr(0, begin) + url.substr(at + 1);
}

url_parser::url_parser(std::string url, bool allow_relative) {
    parse(url_encoded_string(std::move(url), true), allow_relative);
}

url_parser url_parser::with_fallback(const std::string& url, const std::string& fallback_host) {
    url_parser result(url, true);
    if (result.schema.empty()) {
        // The port chooses the schema: ":22/x" gives ssh and ":80/x" gives http. A port outside
        // the table, or none, gives https.
        result.schema = std::string(schema_of_port(result.port).value_or("https"));
    }
    if (result.host.empty()) {
        result.set_host(fallback_host);
    }
    return result;
}

void url_parser::parse(const url_encoded_string& url, bool allow_relative) {
    // The pieces below are views into this string, so it has to stay alive and unchanged until the
    // end of the method.
    const std::string text = url.get_url_encoded();
    url_pieces pieces;
    // Where the authority splits, exactly its user information (if any) is cut from the error
    // text; otherwise everything up to the last "@", since a password may hold any character.
    const auto refuse = [&]() -> exceptions::invalid_url {
        authority_pieces authority;
        if (!split_authority(pieces.authority, authority)) {
            return exceptions::invalid_url(without_user_info(text));
        }
        return exceptions::invalid_url(text.substr(0, pieces.authority_position) +
                                       text.substr(pieces.authority_position + authority.user_info_length));
    };

    if (!split_url(text, pieces)) {
        throw refuse();
    }
    // Filled separately and moved into this object at the end, so a refused URL leaves the object
    // as it was.
    url_parser result;
    if (pieces.schema) {
        result.schema = std::string(*pieces.schema);
        if (contains(result.schema, '\\')) {
            throw refuse();
        }
    }
    // The default goes in first, and explicit digits replace it further down. An unknown or
    // missing schema gives 0.
    result.port = default_port_of(result.schema).value_or(0);

    authority_pieces authority;
    if (!split_authority(pieces.authority, authority)) {
        throw refuse();
    }
    result.user = std::string(authority.user.value_or(std::string_view{}));
    result.password = std::string(authority.password.value_or(std::string_view{}));
    if (!authority.host.empty()) {
        result.set_host(std::string(authority.host));
    }
    if (authority.port_digits) {
        const auto port = parse_port(*authority.port_digits);
        if (!port) {
            throw refuse();
        }
        result.port = *port;
    }
    if (result.host.empty() && !allow_relative) {
        throw refuse();
    }
    if (contains(pieces.path, '\\')) {
        throw refuse();
    }
    // The text is taken as already encoded, so the pieces keep that mark and are not encoded
    // again.
    result.path = url_encoded_string(std::string(pieces.path), true);
    if (pieces.query) {
        result.query = url_encoded_string(std::string(*pieces.query), true);
    }
    if (pieces.fragment) {
        result.fragment = url_encoded_string(std::string(*pieces.fragment), true);
    }
    *this = std::move(result);
}

void url_parser::set_schema(const std::string& new_schema) {
    schema = new_schema;
}

void url_parser::set_host(const std::string& new_host) {
    auto parsed = parse_host(new_host);
    if (!parsed) {
        throw exceptions::invalid_url(without_user_info(new_host));
    }
    host = std::move(*parsed);
}

void url_parser::set_path(const url_encoded_string& new_path) {
    auto text = new_path.get_url_encoded();
    // get_url puts the path straight behind host and port, so without the slash "h" and "a" would
    // run together as "ha".
    if (!text.empty() && text[0] != '/') {
        text.insert(0, 1, '/');
    }
    path = url_encoded_string(std::move(text), true);
}

void url_parser::set_query(const url_encoded_string& new_query) {
    auto text = new_query.get_url_encoded();
    // get_url writes its own "?", so one leading "?" is dropped here.
    if (!text.empty() && text[0] == '?') {
        text.erase(0, 1);
    }
    query = url_encoded_string(std::move(text), true);
}

url_encoded_string url_parser::get_url(const url_part& parts) const {
    url_encoded_string result("", false);
    const bool with_schema = has_part(parts, url_part::schema);
    if (with_schema && !schema.empty()) {
        result += url_encoded_string(schema + "://", true);
    }
    if (has_part(parts, url_part::user_info) && !user.empty()) {
        // The colon is written even without a password, giving "user:@host", which split_authority
        // reads back.
        result += url_encoded_string(user + ":" + password + "@", true);
    }
    // A colon in the host marks an IPv6 literal, whose brackets were removed on parsing; without
    // them the port could not be told apart.
    result += url_encoded_string(contains(host, ':') ? "[" + host + "]" : host, true);
    if (port != 0 && !(with_schema && default_port_of(schema) == port)) {
        result += url_encoded_string(":" + std::to_string(port), true);
    }
    if (has_part(parts, url_part::path)) {
        result += path;
    }
    if (has_part(parts, url_part::query) && !query.text.empty()) {
        result += url_encoded_string("?", true);
        result += query;
    }
    if (has_part(parts, url_part::fragment) && !fragment.text.empty()) {
        result += url_encoded_string("#", true);
        result += fragment;
    }
    return result;
}

url_encoded_string url_parser::get_server_info() const {
    return get_url(server_parts);
}

url_encoded_string url_parser::get_full_path(bool with_query, bool with_fragment) const {
    url_encoded_string result = path;
    if (with_query && !query.text.empty()) {
        result += url_encoded_string("?", true) + query;
    }
    if (with_fragment && !fragment.text.empty()) {
        result += url_encoded_string("#", true) + fragment;
    }
    return result;
}

}  // namespace tarvolin::monitoring_modules::libresthelper
