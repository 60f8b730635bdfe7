#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tarvolin::monitoring_modules::test_peers {

// What the fault peer does with each connection it accepts.
enum class fault {
    silent,              // reads and never answers
    close_at_once,       // closes right after accepting
    send_garbage,        // answers the first bytes with text that is neither HTTP nor TLS
    fail_tls_handshake,  // answers the ClientHello of the first `failures` connections with
                         // non-TLS bytes, then forwards later connections to `forward_port`
    reply,               // answers the request head with `reply` and closes
    stall_then_close,    // reads the first bytes (a ClientHello, a request), waits `delay`
                         // without answering, then closes
};

struct fault_options {
    fault behaviour = fault::silent;
    int failures = 0;
    std::uint16_t forward_port = 0;
    std::string reply;
    std::chrono::milliseconds delay{0};
    std::uint16_t port = 0;  // the port to listen on; 0: a free one
};

// A TCP peer of plain sockets on a port of 127.0.0.1 (a free one unless given) that misbehaves on purpose,
// counts the connections it accepts and records every byte it receives.
class fault_peer final {
public:
    explicit fault_peer(fault_options options);
    explicit fault_peer(fault behaviour) : fault_peer(fault_options{behaviour, 0, 0, {}, {}}) {}
    ~fault_peer();
    fault_peer(const fault_peer&) = delete;
    fault_peer& operator=(const fault_peer&) = delete;

    std::uint16_t port() const { return bound_port; }
    int connections() const { return accepted.load(); }
    std::string received() const;

private:
    void serve();

    fault_options options;
    int listener = -1;
    int wake[2] = {-1, -1};
    std::uint16_t bound_port = 0;
    std::atomic<int> accepted{0};
    mutable std::mutex received_mutex;
    std::string received_bytes;
    std::thread thread;
};

// A port of 127.0.0.1 on which nothing listens (bound by the OS, then released).
std::uint16_t unused_port();

}  // namespace tarvolin::monitoring_modules::test_peers
