#include "transport_fixture.hpp"

#include <libbase64/base64.hpp>
#include <libresthelper/basic_authentication_provider.hpp>
#include <test_peers/tinyproxy_process.hpp>

namespace rest_tests {
namespace {

namespace ex = lr::exceptions;
using peers::tinyproxy_options;
using peers::tinyproxy_process;

// Every request through the proxy is tunnelled with CONNECT, plain HTTP too.
class proxy_test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificate = std::make_unique<peers::test_certificate>(); }
    static void TearDownTestSuite() { certificate.reset(); }

    void SetUp() override {
        if (!tinyproxy_process::available()) {
            GTEST_SKIP() << tinyproxy_process::PROGRAM << " is not installed";
        }
    }

    lr::settings through(const tinyproxy_process& proxy, std::uint16_t port, const std::string& user = "",
                         const std::string& password = "", const std::string& scheme = "http") {
        auto settings = local_settings(port, scheme);
        settings.verify_tls = false;
        settings.authentication = std::make_shared<lr::basic_authentication_provider>("server-user", "server-pw");
        settings.proxy = lr::proxy_settings{"127.0.0.1", proxy.port(), user, password};
        return settings;
    }

    static inline std::unique_ptr<peers::test_certificate> certificate;
    recording_server http;
};

TEST_F(proxy_test, tunnels_http_and_https_requests_with_connect) {
    recording_server https(*certificate);
    tinyproxy_process proxy(tinyproxy_options{std::nullopt, {http.port(), https.port()}});
    for (const auto& [scheme, server] :
         {std::pair<std::string, recording_server*>{"http", &http}, {"https", &https}}) {
        SCOPED_TRACE(scheme);
        const auto rest = lr::create_rest(through(proxy, server->port(), "", "", scheme));
        const auto response = rest->get_response(lr::rest_request::get(lr::url_encoded_string("/tunnelled", true)));
        EXPECT_EQ(response.body, "hello");
        EXPECT_EQ(server->last().target, "/tunnelled");
        EXPECT_EQ(server->last().headers.find("Authorization")->second,
                  "Basic " + tarvolin::monitoring_modules::libbase64::encode("server-user:server-pw"));
        EXPECT_NE(proxy.log().find("CONNECT 127.0.0.1:" + std::to_string(server->port())), std::string::npos)
            << proxy.log();
    }
}

TEST_F(proxy_test, authenticates_with_the_proxy_credentials_which_never_reach_the_server) {
    tinyproxy_process proxy(tinyproxy_options{std::pair<std::string, std::string>{"proxy-user", "proxy-pw"}, {}});
    const auto rest = lr::create_rest(through(proxy, http.port(), "proxy-user", "proxy-pw"));
    EXPECT_EQ(rest->get_response(lr::rest_request::get(lr::url_encoded_string("/x", true))).body, "hello");
    const auto seen = http.last();
    EXPECT_EQ(seen.headers.count("Proxy-Authorization"), 0u);
    EXPECT_EQ(seen.headers.count("Authorization"), 1u);
}

TEST_F(proxy_test, refused_proxy_authentication_is_its_own_error) {
    tinyproxy_process proxy(tinyproxy_options{std::pair<std::string, std::string>{"proxy-user", "proxy-pw"}, {}});
    for (const auto& [user, password] :
         {std::pair<std::string, std::string>{"", ""}, {"proxy-user", "wrong"}, {"nobody", "proxy-pw"}}) {
        SCOPED_TRACE(user + ":" + password);
        const auto result = outcome_of(through(proxy, http.port(), user, password));
        EXPECT_EQ(result.type, typeid(ex::connection_failed_with_proxy_auth)) << result.what;
        EXPECT_EQ(result.what, "The sensor could not connect to the proxy server. Authentication failed.");
    }
    EXPECT_TRUE(http.requests().empty());
}

TEST_F(proxy_test, connect_refused_for_other_reasons_is_a_request_failure) {
    tinyproxy_process proxy(tinyproxy_options{std::nullopt, {1}});
    const auto result = outcome_of(through(proxy, http.port()));
    EXPECT_EQ(result.type, typeid(ex::request_failed)) << result.what;
    EXPECT_NE(result.what.find("403"), std::string::npos) << result.what;
    EXPECT_TRUE(http.requests().empty());
}

TEST_F(proxy_test, stopped_proxy_cannot_be_reached) {
    std::uint16_t port = 0;
    {
        tinyproxy_process proxy(tinyproxy_options{});
        port = proxy.port();
    }
    auto settings = local_settings(http.port());
    settings.proxy = lr::proxy_settings{"127.0.0.1", port, "", ""};
    EXPECT_EQ(outcome_of(settings).type, typeid(ex::connection_failed));
}

}  // namespace
}  // namespace rest_tests
