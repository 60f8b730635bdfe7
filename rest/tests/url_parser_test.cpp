#include <libresthelper/exceptions.hpp>
#include <libresthelper/url_parser.hpp>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>

namespace lr = tarvolin::monitoring_modules::libresthelper;
using lr::url_encoded_string;
using lr::url_parser;
using lr::url_part;

namespace {

struct parts {
    std::string schema, user, password, host;
    unsigned port;
    std::string path, query, fragment;
    bool operator==(const parts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const parts& p) {
    return out << "{" << p.schema << "|" << p.user << "|" << p.password << "|" << p.host << "|" << p.port << "|"
               << p.path << "|" << p.query << "|" << p.fragment << "}";
}

parts parts_of(const url_parser& url) {
    return {url.schema, url.user, url.password, url.host, url.port, url.path.text, url.query.text, url.fragment.text};
}

// The argument of the invalid_url that parsing raises, or nullopt when it parses.
std::optional<std::string> refusal(const std::string& url, bool allow_relative) {
    try {
        url_parser parsed(url, allow_relative);
        return std::nullopt;
    } catch (const lr::exceptions::invalid_url& error) {
        return error.what();
    }
}

std::string invalid_url_text(const std::string& argument) {
    return "URL " + argument + " could not be parsed.";
}

// The splitting as three ECMAScript expressions describe it; the authority expression takes an
// empty password, which get_url writes for a user without one. Ports above 65535 are refused.
std::optional<parts> reference_parse(const std::string& text, bool allow_relative) {
    static const std::regex url_expression(R"(^(([^:/?#]+):(?=//))?((//)?([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?)");
    static const std::regex authority_expression(R"(^(([^:]+)(:([^@]*))?@)?(\[[a-f\d:]*\]|[^\[\]@:]*)(?::(\d+)?)?$)");
    static const std::regex host_expression(R"(^(\[([a-f\d:]+)\]|[^\[\]]+)$)");
    std::smatch url;
    if (!std::regex_match(text, url, url_expression)) {
        return std::nullopt;
    }
    parts result{};
    if (url[2].matched) {
        result.schema = url[2];
        if (result.schema.find('\\') != std::string::npos) {
            return std::nullopt;
        }
    }
    const std::map<std::string, unsigned> default_ports{{"ftp", 21}, {"ssh", 22}, {"http", 80}, {"https", 443}};
    if (default_ports.count(result.schema) != 0) {
        result.port = default_ports.at(result.schema);
    }
    if (url[5].matched) {
        const std::string authority = url[5];
        std::smatch pieces;
        if (!std::regex_match(authority, pieces, authority_expression)) {
            return std::nullopt;
        }
        result.user = pieces[2];
        result.password = pieces[4];
        const std::string host = pieces[5];
        if (!host.empty()) {
            std::smatch host_pieces;
            if (!std::regex_match(host, host_pieces, host_expression)) {
                return std::nullopt;
            }
            result.host = host_pieces[2].matched ? host_pieces[2].str() : host_pieces[1].str();
        }
        if (pieces[6].matched) {
            const auto digits = pieces[6].str();
            if (digits.size() > 9 || std::stoul(digits) > 65535) {
                return std::nullopt;
            }
            result.port = static_cast<unsigned>(std::stoul(digits));
        }
    }
    if (result.host.empty() && !allow_relative) {
        return std::nullopt;
    }
    result.path = url[6];
    if (result.path.find('\\') != std::string::npos) {
        return std::nullopt;
    }
    result.query = url[8];
    result.fragment = url[10];
    return result;
}

}  // namespace

TEST(url_parser, splits_urls_into_their_parts) {
    const struct {
        std::string url;
        bool allow_relative;
        parts expected;
    } cases[] = {
        {"https://[fe80::1]:8443/redfish/v1?x=1#top", false,
         {"https", "", "", "fe80::1", 8443, "/redfish/v1", "x=1", "top"}},
        {"http://user:secret@srv/a", false, {"http", "user", "secret", "srv", 80, "/a", "", ""}},
        {"http://user@h", false, {"http", "user", "", "h", 80, "", "", ""}},
        {"http://us@er:pw@h", false, {"http", "us@er", "pw", "h", 80, "", "", ""}},
        {"http://srv:80/a", false, {"http", "", "", "srv", 80, "/a", "", ""}},
        {"http://h", false, {"http", "", "", "h", 80, "", "", ""}},
        {"ftp://h", false, {"ftp", "", "", "h", 21, "", "", ""}},
        {"ssh://h", false, {"ssh", "", "", "h", 22, "", "", ""}},
        {"HTTP://h", false, {"HTTP", "", "", "h", 0, "", "", ""}},
        {"http://h:/x", false, {"http", "", "", "h", 80, "/x", "", ""}},
        {"http://h:0065535/x", false, {"http", "", "", "h", 65535, "/x", "", ""}},
        {"srv/x", false, {"", "", "", "srv", 0, "/x", "", ""}},
        {"srv:8080", false, {"", "", "", "srv", 8080, "", "", ""}},
        {"//srv/x", false, {"", "", "", "srv", 0, "/x", "", ""}},
        {"/redfish/v1/Systems", true, {"", "", "", "", 0, "/redfish/v1/Systems", "", ""}},
        {"http://srv/redfish/v1/Chassis/1?$expand=x#frag", false,
         {"http", "", "", "srv", 80, "/redfish/v1/Chassis/1", "$expand=x", "frag"}},
        {"http://h\\x/p", false, {"http", "", "", "h\\x", 80, "/p", "", ""}},
        {"http://h/a?b?c#d#e", false, {"http", "", "", "h", 80, "/a", "b?c", "d#e"}},
        {"http://h#f\x01g", false, {"http", "", "", "h", 80, "", "", "f\x01g"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(parts_of(url_parser(c.url, c.allow_relative)), c.expected);
    }
}

TEST(url_parser, refuses_what_cannot_be_used_naming_the_text_without_user_information) {
    const struct {
        std::string url;
        bool allow_relative;
        std::string argument;
    } cases[] = {
        {"http://h:abc/x", false, "http://h:abc/x"},
        {"http://[FE80::1]/", false, "http://[FE80::1]/"},
        {"http://[]/", false, "[]"},
        {"http://::1/", false, "http://::1/"},
        {"/redfish/v1/Systems", false, "/redfish/v1/Systems"},
        {"https://:443", false, "https://:443"},
        {"ht\\tp://h/", false, "ht\\tp://h/"},
        {"http://h/a\\b", false, "http://h/a\\b"},
        {"http://h/#a\nb", false, "http://h/#a\nb"},
        {"http://h:65536/", false, "http://h:65536/"},
        {"http://h:4294967376/", false, "http://h:4294967376/"},
        {"http://h:99999999999999999999/", false, "http://h:99999999999999999999/"},
        // User information never reaches the error text, whether the authority parsed or not.
        {"http://user:secret@h/a\\b", false, "http://h/a\\b"},
        {"http://user:secret@h:70000/", false, "http://h:70000/"},
        {"http://user:secret@/x", false, "http:///x"},
        {"http://user:secret@h:abc/", false, "http://h:abc/"},
        {"http://user:sec/ret@h/", false, "http://h/"},
        {"http://user:secret@h/#x\ny", false, "http://h/#x\ny"},
        {"user:secret@[x]/", false, "[x]/"},
        // An "@" outside the authority is no user information: the text stays whole.
        {"http://h:99999/a@b", false, "http://h:99999/a@b"},
        {"http://h/a@b\\c", false, "http://h/a@b\\c"},
        {"http://h/x@y#a\nb", false, "http://h/x@y#a\nb"},
        {"/a@b\\c", true, "/a@b\\c"},
        {"http://user:secret@h:99999/a@b", false, "http://h:99999/a@b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(refusal(c.url, c.allow_relative), invalid_url_text(c.argument));
    }
}

TEST(url_parser, agrees_with_the_regular_expressions_on_generated_urls) {
    const std::string tokens[] = {"http:", "https:", "ftp:", "//", "/", ":", "@", "?", "#", "[", "]", "fe80", "::1",
                                  "a", "B", "80", "443", "70000", "\\", "\n", "u:p@", " ", "%20", "x@y"};
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::size_t> token(0, std::size(tokens) - 1);
    std::uniform_int_distribution<int> length(0, 9);
    int accepted = 0;
    int refused = 0;
    for (int i = 0; i < 10000; ++i) {
        std::string url;
        for (int n = length(random); n > 0; --n) {
            url += tokens[token(random)];
        }
        for (const bool allow_relative : {false, true}) {
            const auto expected = reference_parse(url, allow_relative);
            std::optional<parts> actual;
            try {
                actual = parts_of(url_parser(url, allow_relative));
            } catch (const lr::exceptions::invalid_url&) {
            }
            ASSERT_EQ(actual, expected) << "url '" << url << "' allow_relative " << allow_relative;
            ++(actual ? accepted : refused);
        }
    }
    EXPECT_GT(accepted, 3000);
    EXPECT_GT(refused, 3000);
}

TEST(url_parser, long_paths_need_no_recursion) {
    const std::string path = "/redfish/v1/" + std::string(100000, 'a');
    const url_parser url("https://srv" + path + "?q=" + std::string(100000, 'b') + "#" + std::string(100000, 'c'),
                         false);
    EXPECT_EQ(url.path.text, path);
    EXPECT_EQ(url.query.text.size(), 100002u);
    EXPECT_EQ(url.fragment.text.size(), 100000u);
    EXPECT_EQ(url.get_url(lr::all_parts).text.size(), 11 + path.size() + 1 + 100002 + 1 + 100000);

    // Long authorities of many "@" and ":" are looked at once, not once per split.
    const std::string many_ats(100000, '@');
    EXPECT_EQ(url_parser("http://" + many_ats + "h/x", false).user, many_ats.substr(1));
    EXPECT_TRUE(refusal("http://" + std::string(100000, ':') + "/x", false).has_value());
}

TEST(url_parser, writes_the_selected_parts) {
    const struct {
        std::string url;
        unsigned mask;
        std::string expected;
    } cases[] = {
        {"https://[fe80::1]:8443/redfish/v1?x=1#top", 31, "https://[fe80::1]:8443/redfish/v1?x=1#top"},
        {"http://srv:80/a", 31, "http://srv/a"},
        {"http://srv:80/a", 6, "srv:80/a"},
        {"http://srv:81/a", 1, "http://srv:81"},
        {"http://u:p@srv/a?q#f", 3, "http://u:p@srv"},
        {"http://u:p@srv/a?q#f", 29, "http://srv/a?q#f"},
        {"http://u@srv/a", 3, "http://u:@srv"},
        {"http://u:@srv/a", 3, "http://u:@srv"},
        {"http://srv/a?q#f", 0, "srv:80"},
        {"http://srv/a?q#f", 8, "srv:80?q"},
        {"http://srv/a?q#f", 16, "srv:80#f"},
        {"HTTP://srv", 31, "HTTP://srv"},
        {"srv:8080", 31, "srv:8080"},
        {"http://srv/a%20b", 31, "http://srv/a%20b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " mask " + std::to_string(c.mask));
        const auto written = url_parser(c.url, true).get_url(static_cast<url_part>(c.mask));
        EXPECT_EQ(written.text, c.expected);
        EXPECT_TRUE(written.encoded);
    }
}

TEST(url_parser, user_without_password_is_read_back_after_writing) {
    const url_parser written("http://u@srv", false);
    const url_parser read_back(written.get_server_info().text, false);
    EXPECT_EQ(read_back.user, "u");
    EXPECT_EQ(read_back.password, "");
    EXPECT_EQ(read_back.host, "srv");
}

TEST(url_parser, full_path_with_and_without_query_and_fragment) {
    const url_parser url("http://srv/redfish/v1/Chassis/1?$expand=x#frag", false);
    EXPECT_EQ(url.get_full_path(false, false).text, "/redfish/v1/Chassis/1");
    EXPECT_EQ(url.get_full_path(true, false).text, "/redfish/v1/Chassis/1?$expand=x");
    EXPECT_EQ(url.get_full_path(false, true).text, "/redfish/v1/Chassis/1#frag");
    EXPECT_EQ(url.get_full_path(true, true).text, "/redfish/v1/Chassis/1?$expand=x#frag");

    url_parser raw("http://srv", false);
    raw.path = url_encoded_string("/a b", false);
    EXPECT_FALSE(raw.get_full_path(false, false).encoded);
    raw.set_query(url_encoded_string("q", true));
    const auto joined = raw.get_full_path(true, false);
    EXPECT_EQ(joined.text, "/a%20b?q");
    EXPECT_TRUE(joined.encoded);
}

TEST(url_parser, setters_normalise_their_part) {
    url_parser url("http://srv", false);
    url.set_query(url_encoded_string("?a=1", true));
    EXPECT_EQ(url.query.text, "a=1");
    url.set_query(url_encoded_string("a=1", true));
    EXPECT_EQ(url.query.text, "a=1");
    url.set_query(url_encoded_string("a b", false));
    EXPECT_EQ(url.query.text, "a%20b");

    url.set_path(url_encoded_string("", true));
    EXPECT_EQ(url.path.text, "");
    url.set_path(url_encoded_string("x", true));
    EXPECT_EQ(url.path.text, "/x");
    url.set_path(url_encoded_string("/y z", false));
    EXPECT_EQ(url.path.text, "/y%20z");
    EXPECT_TRUE(url.path.encoded);

    url.set_host("::1");
    EXPECT_EQ(url.host, "::1");
    EXPECT_EQ(url.get_server_info().text, "http://[::1]");
    url.set_host("[fe80::2]");
    EXPECT_EQ(url.host, "fe80::2");
    url.set_host("");
    EXPECT_EQ(url.host, "");
    EXPECT_THROW(url.set_host("[x"), lr::exceptions::invalid_url);

    url.set_schema("HTTPS");
    EXPECT_EQ(url.schema, "HTTPS");
    EXPECT_EQ(url.port, 80);
}

TEST(url_parser, refused_host_is_named_alone_without_user_information) {
    url_parser url("http://srv", false);
    try {
        url.set_host("user:secret@[bad");
        FAIL() << "no exception";
    } catch (const lr::exceptions::invalid_url& error) {
        EXPECT_STREQ(error.what(), "URL [bad could not be parsed.");
    }
}

TEST(url_parser, fallback_fills_schema_from_port_and_host) {
    const struct {
        std::string url;
        std::string schema, host;
        unsigned port;
    } cases[] = {
        {"srv:8443/x", "https", "srv", 8443},
        {"/x", "https", "fb", 0},
        {"srv:21", "ftp", "srv", 21},
        {"srv:22", "ssh", "srv", 22},
        {"srv:80", "http", "srv", 80},
        {"srv:443", "https", "srv", 443},
        {"http://srv", "http", "srv", 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto url = url_parser::with_fallback(c.url, "fb");
        EXPECT_EQ(url.schema, c.schema);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
    }
}
