#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fake_redfish/fault_rule.hpp>
#include <fake_redfish/request_record.hpp>
#include <fake_redfish/server_options.hpp>

namespace tarvolin::monitoring_modules::fake_redfish {

// A Redfish service on 127.0.0.1 that serves a tree folder, for tests and demos.
// Listening starts in the constructor and ends with stop() or destruction; every member may be
// called from any thread.
class fake_redfish_server final {
public:
    // Raises exceptions::server_error when the tree, the port or the TLS files cannot be used.
    explicit fake_redfish_server(server_options options);
    ~fake_redfish_server();

    fake_redfish_server(const fake_redfish_server&) = delete;
    fake_redfish_server& operator=(const fake_redfish_server&) = delete;

    std::uint16_t port() const noexcept;
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    std::string base_url() const;

    // Rules are keyed by normalised path: query, fragment and a trailing "/" of `path` are ignored.
    void set_fault(const std::string& path, fault_rule rule);
    void clear_fault(const std::string& path);
    void clear_faults();

    // Requests in arrival order.
    std::vector<request_record> requests() const;
    // The `path` of every request, in arrival order.
    std::vector<std::string> requested_paths() const;
    // Accepted TCP connections (a client that keeps one connection alive counts once).
    std::size_t connection_count() const noexcept;
    // Forgets the requests and sets the connection count to 0.
    void clear_log();
    // Waits until no more than `count` connections are open on the server's side (one is open
    // until the server has seen its client close it and closed its own end) and the threads of
    // the others have ended, so that what they held is freed; false when the time runs out first.
    bool await_open_connections(std::size_t count, std::chrono::milliseconds within);

    // Closes the listener and every open connection, cuts delays short and joins all threads.
    // Idempotent; the destructor calls it.
    void stop() noexcept;

private:
    class impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace tarvolin::monitoring_modules::fake_redfish
