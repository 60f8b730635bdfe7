#pragma once

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <test_peers/test_certificate.hpp>

#include <cstdint>
#include <memory>
#include <thread>

namespace tarvolin::monitoring_modules::test_peers {

// An HTTP or HTTPS server in the test process on a free port of 127.0.0.1. Add handlers
// through server() before start().
class local_http_server final {
public:
    // Plain HTTP.
    local_http_server();
    // HTTPS with the given certificate.
    explicit local_http_server(const test_certificate& certificate);
    ~local_http_server();
    local_http_server(const local_http_server&) = delete;
    local_http_server& operator=(const local_http_server&) = delete;

    httplib::Server& server() { return *http; }

    // Binds, serves on a thread of its own and returns once requests are answered.
    void start();
    std::uint16_t port() const { return bound_port; }

private:
    std::unique_ptr<httplib::Server> http;
    std::thread thread;
    std::uint16_t bound_port = 0;
};

}  // namespace tarvolin::monitoring_modules::test_peers
