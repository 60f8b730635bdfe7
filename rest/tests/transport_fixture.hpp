#pragma once

#include <libresthelper/exceptions.hpp>
#include <libresthelper/rest_interface.hpp>
#include <test_peers/fault_peer.hpp>
#include <test_peers/local_http_server.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace rest_tests {

namespace lr = tarvolin::monitoring_modules::libresthelper;
namespace peers = tarvolin::monitoring_modules::test_peers;
using namespace std::chrono_literals;

inline lr::settings local_settings(std::uint16_t port, const std::string& scheme = "http",
                                   std::chrono::seconds timeout = 5s, const std::string& host = "127.0.0.1") {
    return lr::settings(scheme, host, port, timeout);
}

// What a request ended in: the exception class and its message, or no exception.
struct outcome {
    std::type_index type = typeid(void);
    std::string transport_form;
    std::string what;
};

inline outcome outcome_of(lr::rest_interface& rest, const lr::rest_request& request) {
    try {
        rest.get_response(request);
        return {};
    } catch (const lr::exceptions::exception& error) {
        return {typeid(error), error.i18n_what().transport_form, error.what()};
    }
}

inline outcome outcome_of(const lr::settings& settings, const std::string& path = "/x") {
    const auto rest = lr::create_rest(settings);
    return outcome_of(*rest, lr::rest_request::get(lr::url_encoded_string(path, true)));
}

// The requests an HTTP(S) server in the test process has seen.
struct recorded_request {
    std::string method, target, body;
    httplib::Headers headers;
};

class recording_server {
public:
    recording_server() { add_routes(); }
    explicit recording_server(const peers::test_certificate& certificate) : server(certificate) { add_routes(); }

    std::uint16_t port() const { return server.port(); }

    std::vector<recorded_request> requests() const {
        const std::lock_guard lock(mutex);
        return seen;
    }
    recorded_request last() const {
        const auto all = requests();
        return all.empty() ? recorded_request{} : all.back();
    }

private:
    void add_routes() {
        auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            {
                const std::lock_guard lock(mutex);
                seen.push_back({request.method, request.target, request.body, request.headers});
            }
            if (request.path == "/cookies") {
                response.headers.emplace("Set-Cookie", "server=s1; Path=/");
                response.headers.emplace("Set-Cookie", "shared=from-server; Path=/");
            } else if (request.path == "/duplicate") {
                response.headers.emplace("X-Twice", "first");
                response.headers.emplace("X-Twice", "second");
            } else if (request.path == "/missing") {
                response.status = 404;
            } else if (request.path == "/moved") {
                response.set_redirect("/elsewhere");
                return;
            }
            response.set_content("hello", "text/plain");
        };
        server.server().Get(".*", answer);
        server.server().Post(".*", answer);
        server.start();
    }

    peers::local_http_server server;
    mutable std::mutex mutex;
    std::vector<recorded_request> seen;
};

}  // namespace rest_tests
