#include "transport_fixture.hpp"

#include <libbase64/base64.hpp>
#include <libresthelper/basic_authentication_provider.hpp>

#include <functional>

namespace rest_tests {
namespace {

using lr::url_encoded_string;
namespace ex = lr::exceptions;

url_encoded_string encoded(const std::string& text) {
    return url_encoded_string(text, true);
}
url_encoded_string raw(const std::string& text) {
    return url_encoded_string(text, false);
}

class transport_test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificate = std::make_unique<peers::test_certificate>(); }
    static void TearDownTestSuite() { certificate.reset(); }

    lr::rest_response get(lr::rest_request request, lr::settings settings) {
        return lr::create_rest(settings)->get_response(request);
    }
    lr::rest_response get(const std::string& path) {
        return get(lr::rest_request::get(encoded(path)), local_settings(http.port()));
    }

    static inline std::unique_ptr<peers::test_certificate> certificate;
    recording_server http;
};

TEST_F(transport_test, joins_the_path_to_the_server_and_appends_query_variables) {
    using variables = std::vector<std::pair<url_encoded_string, url_encoded_string>>;
    const struct {
        url_encoded_string path;
        variables query;
        std::string target;
    } cases[] = {
        {encoded("redfish/v1"), {}, "/redfish/v1"},
        {encoded("/redfish/v1"), {}, "/redfish/v1"},
        {encoded(""), {}, "/"},
        {encoded("/x?a=1"), {{raw("b"), raw("2")}}, "/x?a=1&b=2"},
        {encoded("/x"), {{raw("b"), raw("2")}, {raw("c"), raw("")}}, "/x?b=2&c="},
        {encoded("/x"), {{raw("a b"), raw("c&d")}}, "/x?a%20b=c%26d"},
        {encoded("/x"), {{encoded("a%20b"), encoded("$expand=.")}}, "/x?a%20b=$expand=."},
        {raw("/a b/\xC3\xA9"), {}, "/a%20b/%C3%A9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        lr::rest_request request(lr::request_method::get, c.path, "");
        request.variables = lr::rest_variables(c.query);
        EXPECT_EQ(get(request, local_settings(http.port())).status_code, lr::http_status::code::OK);
        EXPECT_EQ(http.last().target, c.target);
    }
}

TEST_F(transport_test, sends_authorization_user_agent_and_the_headers_of_settings_and_request) {
    auto settings = local_settings(http.port());
    settings.authentication = std::make_shared<lr::basic_authentication_provider>("user", "secret");
    settings.add_header({"Accept", "application/json"}).add_header({"X-Both", "settings"});
    auto request = lr::rest_request::get(encoded("/x"));
    request.headers = {{"X-Request", "r"}, {"X-Both", "request"}};
    get(request, settings);

    const auto seen = http.last();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.headers.find("Authorization")->second,
              "Basic " + tarvolin::monitoring_modules::libbase64::encode("user:secret"));
    EXPECT_EQ(seen.headers.find("User-Agent")->second, "VOTH/0.79.0.15989 Tarvolin");
    EXPECT_EQ(seen.headers.find("Accept")->second, "application/json");
    EXPECT_EQ(seen.headers.find("X-Request")->second, "r");
    EXPECT_EQ(seen.headers.count("X-Both"), 2u);
    EXPECT_EQ(seen.headers.count("Accept-Encoding"), 0u);
}

TEST_F(transport_test, user_information_of_the_server_becomes_basic_authentication_unless_a_provider_is_set) {
    auto settings = local_settings(http.port(), "http", 5s, "user:secret@127.0.0.1");
    get(lr::rest_request::get(encoded("/x")), settings);
    EXPECT_EQ(http.last().headers.find("Authorization")->second,
              "Basic " + tarvolin::monitoring_modules::libbase64::encode("user:secret"));

    settings.authentication = std::make_shared<lr::basic_authentication_provider>("other", "pw");
    EXPECT_EQ(outcome_of(settings).type, typeid(ex::multiple_authentication_methods));
    EXPECT_EQ(http.requests().size(), 1u);
}

TEST_F(transport_test, post_carries_its_body_and_a_form_content_type_only_when_it_has_none) {
    const std::string body("a=1\0b", 5);
    const struct {
        std::string name;
        lr::request_method method;
        lr::rest_headers headers;
        std::size_t content_types;
        std::string content_type;
    } cases[] = {
        {"post without", lr::request_method::post, {}, 1, "application/x-www-form-urlencoded"},
        {"post with", lr::request_method::post, {{"content-TYPE", "application/json"}}, 1, "application/json"},
        {"get", lr::request_method::get, {}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lr::rest_request request(c.method, encoded("/x"), body);
        request.headers = c.headers;
        get(request, local_settings(http.port()));
        const auto seen = http.last();
        EXPECT_EQ(seen.headers.count("Content-Type"), c.content_types);
        if (c.content_types == 1) {
            EXPECT_EQ(seen.headers.find("Content-Type")->second, c.content_type);
            EXPECT_EQ(seen.method, "POST");
            EXPECT_EQ(seen.body, body);
        } else {
            EXPECT_EQ(seen.method, "GET");
            EXPECT_EQ(seen.body, "");
        }
    }
}

TEST_F(transport_test, form_content_type_follows_the_other_headers) {
    peers::fault_peer recorder(peers::fault_options{
        peers::fault::reply, 0, 0, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"});
    lr::rest_request request(lr::request_method::post, encoded("/x"), "");
    request.headers = {{"X-Request", "r"}};
    EXPECT_EQ(get(request, local_settings(recorder.port())).status_code, lr::http_status::code::NoContent);
    const auto head = recorder.received();
    EXPECT_NE(head.find("X-Request: r\r\nContent-Type: application/x-www-form-urlencoded\r\n"),
              std::string::npos)
        << head;
}

TEST_F(transport_test, cookies_of_the_request_win_and_the_servers_are_returned) {
    auto settings = local_settings(http.port());
    settings.cookies = {{"a", "settings"}, {"shared", "settings"}};
    auto request = lr::rest_request::get(encoded("/cookies"));
    request.cookies = {{"shared", "request"}};
    const auto rest = lr::create_rest(settings);
    const auto response = rest->get_response(request);

    const auto cookie_header = http.last().headers.find("Cookie")->second;
    EXPECT_TRUE(cookie_header == "a=settings; shared=request" || cookie_header == "shared=request; a=settings")
        << cookie_header;
    EXPECT_EQ(response.response_cookies,
              lr::rest_cookies({{"a", "settings"}, {"shared", "from-server"}, {"server", "s1"}}));

    // The handle's cookie store is emptied before every request: nothing the server set
    // earlier goes out again.
    const auto next = rest->get_response(lr::rest_request::get(encoded("/x")));
    EXPECT_EQ(http.last().headers.find("Cookie")->second.find("server"), std::string::npos);
    EXPECT_EQ(next.response_cookies, lr::rest_cookies({{"a", "settings"}, {"shared", "settings"}}));
}

TEST_F(transport_test, responses_of_every_status_come_back_unjudged) {
    const auto duplicate = get("/duplicate");
    EXPECT_EQ(duplicate.response_headers.get_header_value("x-twice"), "second");
    EXPECT_EQ(duplicate.response_headers.get_header_value("content-type"), "text/plain");
    EXPECT_EQ(duplicate.body, "hello");

    const auto missing = get("/missing");
    EXPECT_EQ(missing.status_code, lr::http_status::code::NotFound);
    EXPECT_EQ(missing.response_text, "Not Found");

    const auto moved = get("/moved");
    EXPECT_EQ(moved.status_code, lr::http_status::code::Found);
    EXPECT_EQ(http.requests().size(), 3u);

    const auto head = get(lr::rest_request(lr::request_method::head, encoded("/x"), ""), local_settings(http.port()));
    EXPECT_EQ(head.status_code, lr::http_status::code::OK);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(http.last().method, "HEAD");
}

TEST_F(transport_test, long_paths_travel_whole) {
    // The test server refuses request lines beyond 8 KiB; what matters is that nothing on the
    // way breaks on 100,000 characters.
    const auto response = get("/redfish/v1/" + std::string(100000, 'a'));
    EXPECT_EQ(response.status_code, lr::http_status::code::URITooLong);
}

TEST_F(transport_test, line_breaks_and_nul_in_headers_cookies_and_queries_are_refused_and_nothing_is_sent) {
    const struct {
        std::string name;
        std::function<void(lr::settings&, lr::rest_request&)> prepare;
        std::string transport_form;
    } cases[] = {
        {"header value", [](lr::settings&, lr::rest_request& r) { r.headers = {{"X-A", "v\r\nX-Injected: 1"}}; },
         "#:libresthelper.error.add_header_failed[X-A]"},
        {"header name", [](lr::settings&, lr::rest_request& r) { r.headers = {{"X-A\n", "v"}}; },
         "#:libresthelper.error.add_header_failed[X-A\n]"},
        {"header NUL", [](lr::settings&, lr::rest_request& r) { r.headers = {{"X-A", std::string("v\0w", 3)}}; },
         "#:libresthelper.error.add_header_failed[X-A]"},
        {"settings header", [](lr::settings& s, lr::rest_request&) { s.add_header({"X-S", "\r"}); },
         "#:libresthelper.error.add_header_failed[X-S]"},
        {"cookie value", [](lr::settings&, lr::rest_request& r) { r.cookies = {{"c", "1\r\nX-Injected: 1"}}; },
         "#:libresthelper.error.add_header_failed[Cookie]"},
        {"settings cookie name", [](lr::settings& s, lr::rest_request&) { s.cookies = {{"c\n", "1"}}; },
         "#:libresthelper.error.add_header_failed[Cookie]"},
        {"encoded query value",
         [](lr::settings&, lr::rest_request& r) {
             r.variables = lr::rest_variables({{raw("q"), encoded("1 HTTP/1.1\r\nX-Injected: 1")}});
         },
         "#:libresthelper.error.invalid_url[http\\://127.0.0.1\\:PORT/x?q=1 HTTP/1.1%0D%0AX-Injected\\: 1]"},
        {"encoded path", [](lr::settings&, lr::rest_request& r) { r.path = encoded(std::string("/x\0y", 4)); },
         "#:libresthelper.error.invalid_url[http\\://127.0.0.1\\:PORT/x%00y]"},
    };
    const auto rest = lr::create_rest(local_settings(http.port()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = local_settings(http.port());
        auto request = lr::rest_request::get(encoded("/x"));
        c.prepare(settings, request);
        auto expected = c.transport_form;
        if (const auto at = expected.find("PORT"); at != std::string::npos) {
            expected.replace(at, 4, std::to_string(http.port()));
        }
        EXPECT_EQ(outcome_of(*lr::create_rest(settings), request).transport_form, expected);
        // A request refused before sending leaves the transport usable.
        if (settings == rest->rest_settings) {
            EXPECT_FALSE(outcome_of(*rest, request).transport_form.empty());
        }
        EXPECT_EQ(rest->get_response(lr::rest_request::get(encoded("/ok"))).status_code, lr::http_status::code::OK);
    }
    for (const auto& seen : http.requests()) {
        EXPECT_EQ(seen.target, "/ok");
        EXPECT_EQ(seen.headers.count("X-Injected"), 0u);
    }
}

TEST_F(transport_test, verify_tls_refuses_the_self_signed_certificate_and_cleared_reaches_the_server) {
    recording_server https(*certificate);
    auto settings = local_settings(https.port(), "https");
    const auto refused = outcome_of(settings);
    EXPECT_EQ(refused.type, typeid(ex::request_failed));
    EXPECT_NE(refused.what.find("certificate"), std::string::npos) << refused.what;
    EXPECT_TRUE(https.requests().empty());

    settings.verify_tls = false;
    EXPECT_EQ(get(lr::rest_request::get(encoded("/secure")), settings).body, "hello");
    EXPECT_EQ(https.last().target, "/secure");
}

TEST_F(transport_test, tls_connect_errors_are_retried_up_to_five_attempts) {
    recording_server https(*certificate);
    {
        peers::fault_peer flaky(peers::fault_options{peers::fault::fail_tls_handshake, 3, https.port(), {}});
        auto settings = local_settings(flaky.port(), "https");
        settings.verify_tls = false;
        EXPECT_EQ(get(lr::rest_request::get(encoded("/after-retries")), settings).status_code,
                  lr::http_status::code::OK);
        EXPECT_EQ(flaky.connections(), 4);
        EXPECT_EQ(https.last().target, "/after-retries");
    }
    peers::fault_peer broken(peers::fault_options{peers::fault::fail_tls_handshake, 1000, 0, {}});
    auto settings = local_settings(broken.port(), "https");
    settings.verify_tls = false;
    const auto failed = outcome_of(settings);
    EXPECT_EQ(failed.type, typeid(ex::request_failed));
    EXPECT_EQ(failed.transport_form.rfind("#:libresthelper.error.request_failed[0,,", 0), 0u) << failed.transport_form;
    EXPECT_EQ(broken.connections(), 5);
}

// The rows of the libcurl error mapping that loopback can produce.
TEST_F(transport_test, maps_transfer_errors_to_rest_exceptions) {
    const std::string unresolvable(70, 'a');  // a label too long for DNS fails before any packet
    peers::fault_peer silent(peers::fault::silent);
    peers::fault_peer garbage(peers::fault::send_garbage);
    peers::fault_peer closing(peers::fault::close_at_once);
    peers::fault_peer proxy_407(peers::fault_options{
        peers::fault::reply, 0, 0,
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
        "Content-Length: 0\r\n\r\n"});
    peers::fault_peer proxy_403(peers::fault_options{
        peers::fault::reply, 0, 0, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"});
    const auto with_proxy = [](lr::settings settings, const std::string& host, std::uint16_t port) {
        settings.proxy = lr::proxy_settings{host, port, "", ""};
        return settings;
    };
    const auto unused = peers::unused_port();
    const struct {
        std::string name;
        lr::settings settings;
        std::type_index type;
        std::string transport_form_prefix;
    } cases[] = {
        {"couldn't connect (7)", local_settings(unused), typeid(ex::connection_failed),
         "#:libresthelper.error.connection_failed[Failed to connect to 127.0.0.1 port " + std::to_string(unused)},
        {"couldn't resolve host (6)", local_settings(80, "http", 5s, unresolvable), typeid(ex::connection_failed),
         "#:libresthelper.error.connection_failed[Could not resolve host\\: " + unresolvable},
        {"url malformat (3)", local_settings(80, "http", 5s, "user:secret@bad host"), typeid(ex::invalid_url),
         "#:libresthelper.error.invalid_url[http\\://bad host/x]"},
        {"operation timed out (28)", local_settings(silent.port(), "http", 1s), typeid(ex::request_timeout),
         "#:libresthelper.error.request_timeout[Operation timed out after"},
        {"not HTTP", local_settings(garbage.port()), typeid(ex::request_failed),
         "#:libresthelper.error.request_failed[0,,"},
        {"closed at once", local_settings(closing.port()), typeid(ex::request_failed),
         "#:libresthelper.error.request_failed[0,,"},
        {"protocol outside http and https", local_settings(silent.port(), "ftp"), typeid(ex::request_failed),
         "#:libresthelper.error.request_failed[0,,Protocol \"ftp\" not supported"},
        {"couldn't resolve proxy (5)", with_proxy(local_settings(http.port()), unresolvable, 3128),
         typeid(ex::connection_failed_with_proxy),
         "#:libresthelper.error.connection_failed_with_proxy[Could not resolve proxy\\: " + unresolvable},
        {"proxy answers CONNECT with 407 (56)", with_proxy(local_settings(http.port()), "127.0.0.1", proxy_407.port()),
         typeid(ex::connection_failed_with_proxy_auth), "#:libresthelper.error.connection_failed_with_proxy_auth[]"},
        {"proxy answers CONNECT with 403 (56)", with_proxy(local_settings(http.port()), "127.0.0.1", proxy_403.port()),
         typeid(ex::request_failed), "#:libresthelper.error.request_failed["},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const auto result = outcome_of(c.settings);
        EXPECT_EQ(result.type, c.type) << result.what;
        EXPECT_EQ(result.transport_form.rfind(c.transport_form_prefix, 0), 0u) << result.transport_form;
        EXPECT_EQ(result.what.find("secret"), std::string::npos);
        // None waits for the 5 s time-out of its settings (the case that times out has 1 s).
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }
    EXPECT_EQ(silent.connections(), 1) << "the ftp request must not have connected";
    EXPECT_TRUE(http.requests().empty());
}

TEST_F(transport_test, server_headers_never_reach_the_proxy) {
    peers::fault_peer proxy(peers::fault_options{
        peers::fault::reply, 0, 0, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"});
    auto settings = local_settings(http.port());
    settings.authentication = std::make_shared<lr::basic_authentication_provider>("user", "secret");
    settings.add_header({"X-Server-Only", "1"});
    settings.proxy = lr::proxy_settings{"127.0.0.1", proxy.port(), "", ""};
    outcome_of(settings);
    const auto connect = proxy.received();
    EXPECT_EQ(connect.rfind("CONNECT 127.0.0.1:" + std::to_string(http.port()) + " HTTP/1.1\r\n", 0), 0u) << connect;
    EXPECT_EQ(connect.find("Authorization"), std::string::npos) << connect;
    EXPECT_EQ(connect.find("X-Server-Only"), std::string::npos) << connect;
}

TEST(transport_factory, makes_transports_from_a_copy_of_the_settings) {
    auto settings = local_settings(1);
    settings.add_header({"Accept", "application/json"});
    const auto factory = lr::get_rest_helper_factory();
    const auto rest = factory(settings);
    ASSERT_NE(rest, nullptr);
    EXPECT_TRUE(rest->rest_settings == settings);
    settings.add_header({"Accept", "text/plain"});
    EXPECT_EQ(rest->rest_settings.headers.get_header_value("accept"), "application/json");
}

}  // namespace
}  // namespace rest_tests
