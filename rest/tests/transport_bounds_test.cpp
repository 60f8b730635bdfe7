// What the libcurl transport holds against a hostile server: a body too large for any resource,
// TLS handshakes that stall, failures that libcurl leaves without a text, and a process that
// may open no more descriptors.
#include "transport_fixture.hpp"

#include <libresthelper/basic_authentication_provider.hpp>
#include <test_peers/child_process.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rest_tests {
namespace {

namespace ex = lr::exceptions;

constexpr std::size_t limit = lr::MAX_RESPONSE_BODY_BYTES;
const std::string too_large = "response body larger than 33554432 bytes";

// Serves `bytes` bytes at /body, with a Content-Length or chunked, made as they are sent.
void serve_body(httplib::Server& server, const std::string& path, std::size_t bytes, bool chunked) {
    const auto write_from = [bytes](std::size_t offset, httplib::DataSink& sink) {
        const std::string piece(std::min<std::size_t>(bytes - offset, 65536), ' ');
        return sink.write(piece.data(), piece.size());
    };
    server.Get(path, [=](const httplib::Request&, httplib::Response& response) {
        if (!chunked) {
            response.set_content_provider(
                bytes, "application/json",
                [=](std::size_t offset, std::size_t, httplib::DataSink& sink) { return write_from(offset, sink); });
            return;
        }
        response.set_chunked_content_provider("application/json", [=](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= bytes) {
                sink.done();
                return true;
            }
            return write_from(offset, sink);
        });
    });
}

outcome get(const lr::settings& settings, const std::string& path) {
    return outcome_of(*lr::create_rest(settings), lr::rest_request::get(lr::url_encoded_string(path, true)));
}

TEST(impl_curl, refuses_a_body_above_the_limit_and_names_the_limit) {
    struct body_case {
        std::string name, path;
        std::size_t bytes;
        bool chunked;
        bool refused;
    };
    const std::vector<body_case> cases{
        {"exactly the limit, with its length", "/limit", limit, false, false},
        {"exactly the limit, chunked", "/limit-chunked", limit, true, false},
        {"one byte more, with its length", "/above", limit + 1, false, true},
        {"one byte more, chunked", "/above-chunked", limit + 1, true, true},
    };
    peers::local_http_server server;
    for (const auto& c : cases) {
        serve_body(server.server(), c.path, c.bytes, c.chunked);
    }
    server.start();
    const auto rest = lr::create_rest(local_settings(server.port()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.refused) {
            EXPECT_EQ(rest->get_response(lr::rest_request::get(lr::url_encoded_string(c.path, true))).body.size(),
                      c.bytes);
            continue;
        }
        const auto result = outcome_of(*rest, lr::rest_request::get(lr::url_encoded_string(c.path, true)));
        EXPECT_EQ(result.type, typeid(ex::request_failed)) << result.what;
        EXPECT_EQ(result.transport_form, "#:libresthelper.error.request_failed[200,OK," + too_large + "]");
    }
}

// A server that sends 160 MiB in chunks (no length for libcurl to refuse in advance): the
// request stops at the limit, and its memory stays within a small multiple of it.
TEST(impl_curl, memory_for_a_huge_chunked_body_stays_within_a_small_multiple_of_the_limit) {
    peers::local_http_server server;
    serve_body(server.server(), "/huge", 160 * 1024 * 1024, true);
    server.start();
    const auto settings = local_settings(server.port());
    const auto child = peers::run_in_child([&] { return get(settings, "/huge").transport_form; });
    ASSERT_TRUE(child.completed);
    EXPECT_EQ(child.result, "#:libresthelper.error.request_failed[200,OK," + too_large + "]");
    if (child.peak_growth_bytes) {
        // The body grows by doubling up to the limit.
        EXPECT_LT(*child.peak_growth_bytes, 4 * limit);
        std::printf("peak resident growth for a 160 MiB chunked body: %zu MiB\n", *child.peak_growth_bytes >> 20);
    }
}

// Each TLS handshake stalls, then the peer closes: the attempts share one limit of 1 s instead
// of taking five stalls.
TEST(impl_curl, the_retries_of_a_tls_connect_failure_share_the_one_time_limit) {
    struct stall_case {
        std::string name;
        std::chrono::milliseconds stall;
        int connections;
    };
    const std::vector<stall_case> cases{
        {"a stall of 700 ms: the second attempt runs out of time", 700ms, 2},
        {"a stall of 300 ms: the fourth attempt runs out of time", 300ms, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peers::fault_peer stalling(peers::fault_options{peers::fault::stall_then_close, 0, 0, {}, c.stall});
        auto settings = local_settings(stalling.port(), "https", 1s);
        settings.verify_tls = false;
        const auto start = std::chrono::steady_clock::now();
        const auto result = get(settings, "/x");
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.type, typeid(ex::request_timeout)) << result.what;
        EXPECT_GE(took, 950ms);
        // Attempts with a limit each would take all five stalls (1.5 s at the least); load on the
        // machine delays the end of the shared limit by milliseconds.
        EXPECT_LT(took, 5 * c.stall);
        EXPECT_EQ(stalling.connections(), c.connections);
        std::printf("stalls of %lld ms, limit 1 s: %lld ms, %d connections\n", static_cast<long long>(c.stall.count()),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                    stalling.connections());
    }
}

// A 1 MiB header line makes libcurl fail with CURLE_OUT_OF_MEMORY and no text of its own.
TEST(impl_curl, a_failure_that_libcurl_leaves_without_a_text_gets_the_text_of_its_code) {
    peers::fault_peer huge_header(peers::fault_options{
        peers::fault::reply, 0, 0,
        "HTTP/1.1 200 OK\r\nX-Huge: " + std::string(1024 * 1024, 'h') + "\r\nContent-Length: 2\r\n\r\n{}"});
    const auto result = get(local_settings(huge_header.port()), "/x");
    EXPECT_EQ(result.type, typeid(ex::request_failed)) << result.what;
    EXPECT_EQ(result.transport_form, "#:libresthelper.error.request_failed[200,OK,Out of memory]");
}

// libcurl 7.88 builds a request's head in a buffer of 1 MiB and fails beyond it with a bare "Out of
// memory" (a 10 MB password made a Basic line of 13 MB). The header lines are held to
// MAX_REQUEST_HEADER_BYTES before anything is sent, and the failure names the header and the limit.
TEST(impl_curl, refuses_headers_beyond_the_limit_by_name_before_sending_anything) {
    constexpr std::size_t header_limit = lr::MAX_REQUEST_HEADER_BYTES;
    const auto refusal = [](const std::string& name) {
        return "#:libresthelper.error.request_failed[0,,request header " + name +
               " too long\\: the headers of a request may take 65536 bytes at most]";
    };
    // "X-Long: " and CR LF take 10 bytes of the line.
    const auto with_header = [](std::size_t value_bytes) {
        auto request = lr::rest_request::get(lr::url_encoded_string("/x", true));
        request.headers = {{"X-Long", std::string(value_bytes, 'h')}};
        return request;
    };
    struct header_case {
        std::string name;
        std::function<lr::settings(lr::settings)> settings;
        lr::rest_request request;
        std::string transport_form;  // empty: sent
    };
    const auto request = lr::rest_request::get(lr::url_encoded_string("/x", true));
    const std::vector<header_case> cases{
        {"a line of exactly the limit", {}, with_header(header_limit - 10), ""},
        {"one byte more", {}, with_header(header_limit - 9), refusal("X-Long")},
        {"a header of 1 MiB", {}, with_header(1 << 20), refusal("X-Long")},
        {"a Basic line of a password of 10 MB",
         [](lr::settings s) {
             s.authentication = std::make_shared<lr::basic_authentication_provider>("u", std::string(10'000'000, 'p'));
             return s;
         },
         request, refusal("Authorization")},
        {"the settings' headers and the request's, each within the limit but not together",
         [&](lr::settings s) {
             s.add_header({"X-Settings", std::string(header_limit / 2, 's')});
             return s;
         },
         with_header(header_limit / 2), refusal("X-Long")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Servers refuse far shorter lines: this one takes any.
        peers::fault_peer server(
            peers::fault_options{peers::fault::reply, 0, 0, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", {}});
        auto settings = local_settings(server.port());
        if (c.settings) {
            settings = c.settings(settings);
        }
        const auto result = outcome_of(*lr::create_rest(settings), c.request);
        if (c.transport_form.empty()) {
            EXPECT_EQ(result.type, typeid(void)) << result.what;
            EXPECT_NE(server.received().find("\r\nX-Long: " + std::string(header_limit - 10, 'h') + "\r\n"),
                      std::string::npos);
            continue;
        }
        EXPECT_EQ(result.type, typeid(ex::request_failed)) << result.what;
        EXPECT_EQ(result.transport_form, c.transport_form);
        EXPECT_EQ(server.connections(), 0) << "nothing was sent";
        std::printf("%s: %s\n", c.name.c_str(), result.what.c_str());
    }
}

// The proxy's credentials go into the CONNECT request's Proxy-Authorization line, held to the same
// limit; libcurl would drop a password of 8 MB and more without a word.
TEST(impl_curl, refuses_proxy_credentials_beyond_the_limit_before_connecting) {
    peers::fault_peer proxy(peers::fault::silent);
    auto settings = local_settings(peers::unused_port());
    settings.proxy = lr::proxy_settings{"127.0.0.1", proxy.port(), "proxy-user", std::string(10'000'000, 'q')};
    const auto result = get(settings, "/x");
    EXPECT_EQ(result.type, typeid(ex::request_failed)) << result.what;
    EXPECT_EQ(result.transport_form,
              "#:libresthelper.error.request_failed[0,,request header Proxy-Authorization "
              "too long\\: the headers of a request may take 65536 bytes at most]");
    EXPECT_EQ(proxy.connections(), 0);
}

// A proxy host is a host name or address and nothing more: a scheme in it made libcurl speak
// SOCKS, a port in it overrode the proxy port, and a bare IPv6 address was "Unsupported proxy
// syntax".
TEST(impl_curl, the_proxy_host_never_chooses_the_proxy_type_port_or_credentials) {
    peers::fault_peer listening(peers::fault::silent);
    const auto unused = peers::unused_port();
    const std::string refused =
        "#:libresthelper.error.connection_failed_with_proxy[The proxy host is no host name or IP "
        "address.]";
    struct proxy_case {
        std::string name, host;
        std::uint16_t port;
        std::string transport_form_prefix;
    };
    const std::vector<proxy_case> cases{
        {"a SOCKS scheme", "socks5h://127.0.0.1", listening.port(), refused},
        {"an HTTP scheme", "http://127.0.0.1", listening.port(), refused},
        {"a port of its own", "127.0.0.1:" + std::to_string(listening.port()), unused, refused},
        {"user information", "proxy-user:Hid3InHost@127.0.0.1", listening.port(), refused},
        {"a bare IPv6 address", "::1", unused,
         "#:libresthelper.error.connection_failed[Failed to connect to \\:\\:1 port "},
        {"an IPv6 address in brackets", "[::1]", unused,
         "#:libresthelper.error.connection_failed[Failed to connect to \\:\\:1 port "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = local_settings(unused, "http", 2s);
        settings.proxy = lr::proxy_settings{c.host, c.port, "", ""};
        const auto result = get(settings, "/x");
        EXPECT_EQ(result.transport_form.rfind(c.transport_form_prefix, 0), 0u) << result.transport_form;
        EXPECT_EQ(result.what.find("Hid3InHost"), std::string::npos);
        std::printf("proxy host %s: %s\n", c.host.c_str(), result.what.c_str());
    }
    EXPECT_EQ(listening.connections(), 0);
    EXPECT_EQ(listening.received(), "");
}

// libcurl's texts name the host and port it connects to and the numbers it counted: a password
// short enough to stand inside them must not mangle them (with "1" they read "Failed to connect
// to ********27.0.0.******** port ...").
TEST(impl_curl, a_short_password_leaves_the_hosts_ports_and_numbers_of_libcurl_texts_alone) {
    const auto unused = peers::unused_port();
    for (const auto& password : std::vector<std::string>{"1", "0", "127", "27.0.0", std::to_string(unused)}) {
        SCOPED_TRACE(password);
        auto settings = local_settings(unused);
        settings.authentication = std::make_shared<lr::basic_authentication_provider>("u", password);
        const auto result = get(settings, "/x");
        EXPECT_EQ(result.type, typeid(ex::connection_failed)) << result.what;
        EXPECT_EQ(result.what.rfind("The sensor could not connect to the server. Failed to connect to 127.0.0.1 port " +
                                        std::to_string(unused) + " after ",
                                    0),
                  0u)
            << result.what;
        EXPECT_EQ(result.what.find("********"), std::string::npos) << result.what;
    }
}

// While the soft limit of descriptors is lowered to the lowest free one, nothing can be opened.
class descriptor_shortage final {
public:
    descriptor_shortage() {
        ::getrlimit(RLIMIT_NOFILE, &before);
        const int lowest_free = ::dup(0);
        ::close(lowest_free);
        rlimit lowered = before;
        lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~descriptor_shortage() { ::setrlimit(RLIMIT_NOFILE, &before); }
    descriptor_shortage(const descriptor_shortage&) = delete;
    descriptor_shortage& operator=(const descriptor_shortage&) = delete;

private:
    rlimit before{};
};

// The process may open no more descriptors: the connect fails, and the text blames that, not the
// server.
TEST(impl_curl, a_connect_without_a_free_descriptor_says_that_the_process_is_out_of_them) {
    const auto settings = local_settings(peers::unused_port());
    const auto child = peers::run_in_child([&] {
        const auto rest = lr::create_rest(settings);
        const auto request = lr::rest_request::get(lr::url_encoded_string("/x", true));
        // The same failure with descriptors to spare first: the sanitizers' checks of this road
        // then need no descriptor of their own once the limit is lowered.
        const auto refused = outcome_of(*rest, request);
        const auto result = [&] {
            const descriptor_shortage shortage;
            return outcome_of(*rest, request);
        }();
        const auto kind = result.type == typeid(ex::connection_failed) ? "connection_failed: " : "other: ";
        return refused.what + "\n" + kind + result.what;
    });
    ASSERT_TRUE(child.completed);
    const auto refused = child.result.substr(0, child.result.find('\n'));
    const auto short_of_descriptors = child.result.substr(child.result.find('\n') + 1);
    EXPECT_EQ(refused.find("descriptors"), std::string::npos) << refused;
    EXPECT_EQ(short_of_descriptors.rfind("connection_failed: The sensor could not connect to the server. Out of "
                                         "file descriptors (Too many open files), no connection could be opened: ",
                                         0),
              0u)
        << short_of_descriptors;
}

}  // namespace
}  // namespace rest_tests
