// The URL parser on any text: with and without a required host, with a fallback host, and
// written back. Invariants: a parsed URL with a host reads back to the same parts from
// get_url, and no error text and no URL written without user information holds a byte of
// the password.
#include "fuzz_support.hpp"

#include <libresthelper/exceptions.hpp>
#include <libresthelper/url_parser.hpp>

#include <optional>

namespace tarvolin::monitoring_modules::fuzzing {
namespace {

using libresthelper::url_parser;

// The password is framed by this byte, which the rest of the URL never holds, so that any
// password byte in a text shows as this byte.
constexpr char password_mark = '\x7f';

bool has_mark(std::string_view text) {
    return text.find(password_mark) != std::string_view::npos;
}

void require_no_password(const libresthelper::exceptions::invalid_url& error) {
    require(!has_mark(error.what()), "an invalid_url text holds the password");
    require(!has_mark(error.i18n_what().transport_form), "an invalid_url transport form holds the password");
}

std::optional<url_parser> parse(const std::string& url, bool allow_relative) {
    try {
        return url_parser(url, allow_relative);
    } catch (const libresthelper::exceptions::invalid_url& error) {
        require_no_password(error);
        return std::nullopt;
    }
}

// Port 0 stands for "none given" and is written as no port, which reads back as the default.
bool same_parts(const url_parser& left, const url_parser& right) {
    return left.schema == right.schema && left.user == right.user && left.password == right.password &&
           left.host == right.host && (left.port == right.port || left.port == 0) &&
           left.path.text == right.path.text &&
           left.query.text == right.query.text && left.fragment.text == right.fragment.text;
}

void check_written_back(const url_parser& parsed) {
    const std::string written = parsed.get_url(libresthelper::all_parts).get_url_encoded();
    const auto again = parse(written, true);
    require(again.has_value(), "get_url wrote a URL that does not parse");
    require(same_parts(parsed, *again), "get_url wrote a URL that parses to other parts");
}

void check_without_user_info(const url_parser& parsed) {
    require(!has_mark(parsed.get_url(libresthelper::parts_without_user_info).get_url_encoded()),
            "get_url without user information holds the password");
    require(!has_mark(parsed.get_full_path(true, true).get_url_encoded()), "the full path holds the password");
}

// The text with its user information's password framed by password_mark, or nothing when
// the text has no user information. A user information without ":" gets an empty password.
std::optional<std::string> with_marked_password(const std::string& text) {
    const auto begin = libresthelper::url_authority_begin(text);
    const auto at = text.find_first_of("/?#@", begin);
    if (at == std::string::npos || text[at] != '@') {
        return std::nullopt;
    }
    const auto colon = text.find(':', begin);
    if (colon < at) {
        return text.substr(0, colon + 1) + password_mark + text.substr(colon + 1, at - colon - 1) +
               password_mark + text.substr(at);
    }
    return text.substr(0, at) + ':' + password_mark + password_mark + text.substr(at);
}

void check_url(const std::string& url) {
    for (const bool allow_relative : {false, true}) {
        if (const auto parsed = parse(url, allow_relative)) {
            check_without_user_info(*parsed);
            // Without a host, a path that starts with "//" is written as an authority: only
            // URLs with a host are written back by the callers.
            if (!parsed->host.empty()) {
                check_written_back(*parsed);
            }
        }
    }
    try {
        check_without_user_info(url_parser::with_fallback(url, "fallback.invalid"));
    } catch (const libresthelper::exceptions::invalid_url& error) {
        require_no_password(error);
    }
    require(!has_mark(libresthelper::without_user_info(url)), "without_user_info kept the password");
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvolin::monitoring_modules::fuzzing;
    std::string text = input_text(data, size);
    std::erase(text, password_mark);
    if (const auto marked = with_marked_password(text)) {
        check_url(*marked);
    } else {
        check_url(text);
    }
    return 0;
}
