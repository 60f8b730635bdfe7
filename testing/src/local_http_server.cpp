#include <test_peers/local_http_server.hpp>

#include <chrono>
#include <stdexcept>

namespace tarvolin::monitoring_modules::test_peers {

local_http_server::local_http_server() : http(std::make_unique<httplib::Server>()) {}

local_http_server::local_http_server(const test_certificate& certificate)
    : http(std::make_unique<httplib::SSLServer>(certificate.certificate_path().c_str(),
                                                certificate.key_path().c_str())) {
    if (!http->is_valid()) {
        throw std::runtime_error("the HTTPS server could not load its certificate");
    }
}

local_http_server::~local_http_server() {
    http->stop();
    // The thread is not joinable if start was never called or failed to bind.
    if (thread.joinable()) {
        thread.join();
    }
}

void local_http_server::start() {
    const int port = http->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        throw std::runtime_error("the test server could not bind 127.0.0.1");
    }
    bound_port = static_cast<std::uint16_t>(port);
    // Binding came first, so the port is already known here and a bind error reaches the caller.
    thread = std::thread([this] { http->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls every millisecond and gives up after 5 seconds.
    while (!http->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the test server did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace tarvolin::monitoring_modules::test_peers
