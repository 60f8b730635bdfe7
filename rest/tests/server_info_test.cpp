#include <libresthelper/basic_authentication_provider.hpp>
#include <libresthelper/exceptions.hpp>
#include <libresthelper/server_info.hpp>
#include <libresthelper/settings.hpp>
#include <test_peers/allocation_control.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lr = tarvolin::monitoring_modules::libresthelper;
using lr::server_info;

TEST(server_info, writes_schema_host_and_non_default_port) {
    const struct {
        std::string schema, host;
        std::optional<std::uint16_t> port;
        std::string expected;
    } cases[] = {
        {"https", "srv", 443, "https://srv"},
        {"https", "srv", std::nullopt, "https://srv"},
        {"http", "srv", 8080, "http://srv:8080"},
        {"https", "srv", 0, "https://srv"},
        {"https", "[fe80::1]", std::nullopt, "https://[fe80::1]"},
        {"http", "user:secret@srv", 81, "http://user:secret@srv:81"},
        {"HTTPS", "srv", std::nullopt, "HTTPS://srv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(server_info(c.schema, c.host, c.port).get(), c.expected);
    }
    EXPECT_EQ(server_info("https", "srv", 443), server_info("https", "srv", std::nullopt));
    EXPECT_FALSE(server_info("HTTPS", "srv", std::nullopt) == server_info("https", "srv", std::nullopt));
    EXPECT_EQ(server_info(std::string("srv:8080")).get(), "srv:8080");
    EXPECT_EQ(server_info("http", "user:secret@srv", 81).get_without_user_info(), "http://srv:81");
}

TEST(server_info, refuses_urls_with_more_than_the_server) {
    const struct {
        std::string url;
        std::string what;
    } cases[] = {
        {"https://srv/", "Full url https://srv/ cannot be accepted on rest client creation, please only use "
                         "schema://host:port"},
        {"https://srv?x", "Full url https://srv?x cannot be accepted on rest client creation, please only use "
                          "schema://host:port"},
        {"https://user:secret@srv#f", "Full url https://srv#f cannot be accepted on rest client creation, please "
                                      "only use schema://host:port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        try {
            server_info{std::string(c.url)};
            ADD_FAILURE() << "no exception";
        } catch (const lr::exceptions::full_url_not_allowed& error) {
            EXPECT_EQ(error.what(), c.what);
        }
    }
    try {
        server_info("https", "srv/redfish", 443);
        ADD_FAILURE() << "no exception";
    } catch (const lr::exceptions::full_url_not_allowed& error) {
        EXPECT_EQ(error.i18n_what().transport_form,
                  "#:libresthelper.error.full_url_not_allowed[https\\://srv/redfish\\:443]");
    }
}

TEST(server_info, refuses_unparsable_servers) {
    const struct {
        std::string schema, host;
        std::optional<std::uint16_t> port;
        std::string what;
    } cases[] = {
        {"https", "fe80::1", std::nullopt, "URL https://fe80::1 could not be parsed."},
        {"https", "", 443, "URL https://:443 could not be parsed."},
        {"https", "srv:99999", std::nullopt, "URL https://srv:99999 could not be parsed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        try {
            server_info(c.schema, c.host, c.port);
            ADD_FAILURE() << "no exception";
        } catch (const lr::exceptions::full_url_not_allowed&) {
            ADD_FAILURE() << "wrong class";
        } catch (const lr::exceptions::invalid_url& error) {
            EXPECT_EQ(error.what(), c.what);
        }
    }
}

// Settings are hashed in a noexcept function, where a refused allocation would end the process.
TEST(server_info, reading_it_and_hashing_settings_over_it_allocate_nothing) {
    lr::settings value{"http", "bmc-with-a-long-name.example", 8443, std::chrono::seconds{30}};
    value.authentication = std::make_shared<lr::basic_authentication_provider>("monitor", "password");
    value.add_header({"Accept", "application/json"});
    const auto before = tarvolin::monitoring_modules::test_peers::allocations();
    EXPECT_EQ(value.server.get(), "http://bmc-with-a-long-name.example:8443");
    static_cast<void>(std::hash<lr::settings>{}(value));
    EXPECT_EQ(tarvolin::monitoring_modules::test_peers::allocations(), before);
}
