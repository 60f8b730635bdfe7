#include <libbase64/base64.hpp>
#include <libresthelper/basic_authentication_provider.hpp>
#include <libresthelper/rest_interface.hpp>
#include <libresthelper/settings.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lr = tarvolin::monitoring_modules::libresthelper;
using namespace std::chrono_literals;

namespace {

lr::settings make_settings() {
    return lr::settings("https", "srv", 443, 30s);
}

struct secure_string {
    std::string text;
    std::string get_as_plaintext() const { return text; }
};

struct proxy_group {
    std::string name;
    std::optional<long long> port;
    std::string user;
    secure_string password;
};

}  // namespace

TEST(settings, new_value_has_defaults_and_a_stable_hash) {
    const auto value = make_settings();
    EXPECT_EQ(value.server.get(), "https://srv");
    EXPECT_EQ(value.authentication, nullptr);
    EXPECT_TRUE(value.headers.empty());
    EXPECT_TRUE(value.cookies.empty());
    EXPECT_EQ(value.timeout, 30s);
    EXPECT_FALSE(value.proxy.has_value());
    EXPECT_TRUE(value.verify_tls);
    EXPECT_EQ(value.get_hash(), make_settings().get_hash());
    EXPECT_EQ(std::hash<lr::settings>{}(value), value.get_hash());
    EXPECT_EQ(lr::DEFAULT_REQUEST_TIMEOUT, 30s);
}

TEST(settings, add_header_replaces_exact_names_only) {
    auto value = make_settings();
    value.add_header({"Accept", "application/json"}).add_header({"Accept", "application/xml"});
    EXPECT_EQ(value.headers, lr::rest_headers({{"Accept", "application/xml"}}));
    value.add_header({"accept", "x"});
    EXPECT_EQ(value.headers.size(), 2u);
}

TEST(settings, equality_and_hash_follow_every_field) {
    const auto provider = std::make_shared<lr::basic_authentication_provider>("u", "p");
    auto base = make_settings();
    base.authentication = provider;
    base.add_header({"Accept", "application/json"});

    const auto copy = base;
    EXPECT_TRUE(copy == base);
    EXPECT_EQ(copy.get_hash(), base.get_hash());

    const struct {
        std::string name;
        std::function<void(lr::settings&)> change;
        bool hash_changes;
    } cases[] = {
        {"server", [](lr::settings& s) { s.server = lr::server_info("https", "other", 443); }, true},
        {"provider object of the same credentials",
         [](lr::settings& s) { s.authentication = std::make_shared<lr::basic_authentication_provider>("u", "p"); },
         false},
        {"no provider", [](lr::settings& s) { s.authentication.reset(); }, true},
        {"header value", [](lr::settings& s) { s.add_header({"Accept", "application/xml"}); }, true},
        {"cookie", [](lr::settings& s) { s.cookies["a"] = "1"; }, true},
        {"timeout", [](lr::settings& s) { s.timeout = 31s; }, true},
        {"proxy", [](lr::settings& s) { s.proxy = lr::proxy_settings{"p", 8080, "", ""}; }, true},
        {"verify_tls", [](lr::settings& s) { s.verify_tls = false; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto changed = base;
        c.change(changed);
        EXPECT_FALSE(changed == base);
        EXPECT_EQ(changed.get_hash() != base.get_hash(), c.hash_changes);
    }
}

TEST(settings, headers_in_another_order_stay_equal_and_hash_alike) {
    auto one = make_settings();
    auto other = make_settings();
    other.headers.reserve(512);
    for (int i = 0; i < 20; ++i) {
        one.add_header({"H" + std::to_string(i), "v"});
        other.add_header({"H" + std::to_string(19 - i), "v"});
    }
    ASSERT_TRUE(one == other);
    EXPECT_EQ(one.get_hash(), other.get_hash());
}

TEST(settings, hash_combines_fields_in_their_order) {
    const auto combine = [](std::size_t seed, std::size_t value) {
        return seed ^ (value + 0x9e3779b9 + (seed << 6) + (seed >> 2));
    };
    const std::hash<std::string> hash_text;
    auto value = make_settings();
    value.timeout = 7s;
    std::size_t expected = 0;
    expected = combine(expected, combine(0, hash_text("https://srv")));
    expected = combine(expected, 0);
    expected = combine(expected, 0);
    expected = combine(expected, 0);
    expected = combine(expected, 7);
    expected = combine(expected, static_cast<std::size_t>(-3333));
    expected = combine(expected, 1);
    EXPECT_EQ(value.get_hash(), expected);

    lr::proxy_settings proxy{"proxy", 3128, "u", "p"};
    std::size_t proxy_hash = combine(combine(combine(combine(0, hash_text("proxy")), 3128), hash_text("u")),
                                     hash_text("p"));
    EXPECT_EQ(proxy.get_hash(), proxy_hash);
    EXPECT_EQ(std::hash<lr::proxy_settings>{}(proxy), proxy_hash);
}

TEST(proxy_settings, equal_only_when_every_field_is) {
    const lr::proxy_settings proxy{"proxy", 3128, "u", "p"};
    EXPECT_TRUE(proxy == (lr::proxy_settings{"proxy", 3128, "u", "p"}));
    EXPECT_FALSE(proxy == (lr::proxy_settings{"proxy", 3128, "u", "q"}));
    EXPECT_NE(proxy.get_hash(), (lr::proxy_settings{"proxy", 3128, "u", "q"}).get_hash());
    EXPECT_FALSE(proxy == (lr::proxy_settings{"proxy", 3129, "u", "p"}));
    EXPECT_FALSE(proxy == (lr::proxy_settings{"Proxy", 3128, "u", "p"}));
}

TEST(proxy_settings, from_group_needs_name_and_port_and_reads_the_password_only_with_a_user) {
    EXPECT_FALSE(lr::proxy_settings_from_proxy_group(proxy_group{"proxy", std::nullopt, "u", {"p"}}));
    EXPECT_FALSE(lr::proxy_settings_from_proxy_group(proxy_group{"", 8080, "u", {"p"}}));
    EXPECT_EQ(lr::proxy_settings_from_proxy_group(proxy_group{"proxy", 8080, "", {"ignored"}}),
              (lr::proxy_settings{"proxy", 8080, "", ""}));
    EXPECT_EQ(lr::proxy_settings_from_proxy_group(proxy_group{"proxy", 65535, "u", {"p"}}),
              (lr::proxy_settings{"proxy", 65535, "u", "p"}));
    EXPECT_THROW(lr::proxy_settings_from_proxy_group(proxy_group{"proxy", 65536, "", {}}), std::out_of_range);
}

TEST(basic_authentication, header_is_base64_of_user_colon_password) {
    const struct {
        std::string user, password, joined;
    } cases[] = {
        {"user", "secret", "user:secret"},
        {"user", "", "user:"},
        {"", "secret", ":secret"},
        {"a:b", "c", "a:b:c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.joined);
        lr::basic_authentication_provider provider(c.user, c.password);
        const auto header = provider.create_authorization_header(lr::url_encoded_string("http://ignored", true));
        EXPECT_EQ(header.first, "Authorization");
        EXPECT_EQ(header.second, "Basic " + tarvolin::monitoring_modules::libbase64::encode(c.joined));
    }
    EXPECT_EQ(lr::basic_authentication_provider("u", "p").create_authorization_header({}).second, "Basic dTpw");
}

TEST(basic_authentication, hash_depends_on_the_credentials_in_order) {
    EXPECT_EQ(lr::basic_authentication_provider("u", "p").get_hash(),
              lr::basic_authentication_provider("u", "p").get_hash());
    EXPECT_NE(lr::basic_authentication_provider("u", "p").get_hash(),
              lr::basic_authentication_provider("p", "u").get_hash());
}

TEST(secret_mask_of, hides_the_credential_and_the_proxy_password_in_every_form_a_server_may_echo) {
    using tarvolin::monitoring_modules::libbase64::encode;
    auto settings = make_settings();
    const std::string password = R"(pa"ss\word)";
    settings.authentication = std::make_shared<lr::basic_authentication_provider>("monitor", password);
    settings.proxy = lr::proxy_settings{"proxy", 3128, "proxy-user", "proxy-pw"};
    const auto mask = lr::secret_mask_of(settings);
    struct echo_case {
        std::string name, text, expected;
    };
    const std::vector<echo_case> cases{
        {"the Authorization header", "Authorization: Basic " + encode("monitor:" + password),
         "Authorization: Basic ********"},
        {"the password as it stands", "password=" + password, "password=********"},
        {"the password in a JSON string", R"({"Password": "pa\"ss\\word"})", R"({"Password": "********"})"},
        {"the proxy password", "proxy-pw", "********"},
        {"the proxy's Basic token", "Proxy-Authorization: Basic " + encode("proxy-user:proxy-pw"),
         "Proxy-Authorization: Basic ********"},
        {"the user alone is no secret", "monitor", "monitor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = c.text;
        mask.apply(text, lr::MAX_RESPONSE_BODY_BYTES);
        EXPECT_EQ(text, c.expected);
    }
    EXPECT_TRUE(lr::secret_mask_of(make_settings()).empty()) << "nothing to hide without credentials or proxy";
    auto without_password = make_settings();
    without_password.authentication = std::make_shared<lr::basic_authentication_provider>("monitor", "");
    EXPECT_TRUE(lr::secret_mask_of(without_password).empty()) << "a token of the user name alone hides nothing";
}

// A server may echo a Basic token as another Base64 writer writes the same bytes: without its
// padding (as JWT-style encoders do) or in the URL-safe alphabet. Each of them decodes to the
// password, for the credential and for the proxy alike.
TEST(secret_mask_of, hides_a_basic_token_however_a_base64_writer_writes_it) {
    auto settings = make_settings();
    // Tokens with "+", "/" and padding: "bW9uaXRvcjp+fn4/eA==" and "cHJveHktdXNlcjpwcm94eS1wdw==".
    settings.authentication = std::make_shared<lr::basic_authentication_provider>("monitor", "~~~?x");
    settings.proxy = lr::proxy_settings{"proxy", 3128, "proxy-user", "proxy-pw"};
    const auto mask = lr::secret_mask_of(settings);
    struct token_case {
        std::string name, text;
    };
    const std::vector<token_case> cases{
        {"as a header carries it", "bW9uaXRvcjp+fn4/eA=="},
        {"without its padding", "bW9uaXRvcjp+fn4/eA"},
        {"URL-safe", "bW9uaXRvcjp-fn4_eA=="},
        {"URL-safe without its padding", "bW9uaXRvcjp-fn4_eA"},
        {"without its padding, in a JSON string", R"(bW9uaXRvcjp+fn4\/eA)"},
        {"the proxy's, without its padding", "cHJveHktdXNlcjpwcm94eS1wdw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = "{\"Token\": \"" + c.text + "\"}";
        EXPECT_TRUE(mask.apply(text, lr::MAX_RESPONSE_BODY_BYTES));
        EXPECT_EQ(text, R"({"Token": "********"})");
    }
}

TEST(proxy_host_fault_of, tells_what_a_proxy_host_holds_beyond_a_host_name_or_address) {
    using fault = lr::proxy_host_fault;
    const std::vector<std::pair<std::string, fault>> cases{
        {"proxy.example", fault::none},
        {"PROXY-1.example.", fault::none},
        {"10.0.0.1", fault::none},
        {"::1", fault::none},
        {"[2001:db8::1]", fault::none},
        {"socks5h://127.0.0.1", fault::scheme},
        {"http://u:p@proxy:3128/x", fault::scheme},
        {"u:p@proxy", fault::user_info},
        {"proxy:3128", fault::port},
        {"[::1]:3128", fault::port},
        {"[::1]:", fault::port},
        {"proxy/x", fault::path},
        {"proxy#x", fault::path},
        {"[::1]/x", fault::path},
        {"", fault::no_host},
        {".", fault::no_host},
        {".proxy", fault::no_host},
        {"proxy:x", fault::no_host},
        {"[::1", fault::no_host},
        {"[]", fault::no_host},
        {"[::1]x", fault::no_host},
        {"pro xy", fault::no_host},
        {"proxy\r\n", fault::no_host},
    };
    for (const auto& [host, expected] : cases) {
        SCOPED_TRACE(host);
        EXPECT_EQ(lr::proxy_host_fault_of(host), expected);
    }
}
