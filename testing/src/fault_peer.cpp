#include <test_peers/fault_peer.hpp>

#include "loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace tarvolin::monitoring_modules::test_peers {

namespace {

// Neither an HTTP status line nor a TLS record: TLS clients fail with a wrong version.
constexpr const char* GARBAGE = "garbage, neither HTTP nor TLS\r\n\r\n";

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Listens on the port, or on a free one when it is 0, and sets it to the port bound.
int listen_on_loopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fail("socket");
    }
    // A given port may still hold the closed connections of an earlier peer.
    const int reuse = 1;
    if (port != 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0) {
        ::close(fd);
        fail("setsockopt");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        fail("bind 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

void send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the whole test process.
        const auto n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

// One accepted connection: what has come in so far and, when forwarding, the other side.
struct connection {
    // Kept only for connections that are not forwarded.
    std::string head;
    // The descriptor of the other side of a relay, or -1 without one.
    int partner = -1;
    // False for the server side of a relay, whose bytes are not recorded.
    bool from_client = true;
    // Set when the first bytes reach a stalling connection.
    std::optional<std::chrono::steady_clock::time_point> close_at{};
};

// How long poll may wait: until the first stalled connection is due, or for ever.
int poll_timeout(const std::map<int, connection>& open) {
    std::optional<std::chrono::steady_clock::time_point> first;
    for (const auto& [fd, state] : open) {
        if (state.close_at && (!first || *state.close_at < *first)) {
            first = state.close_at;
        }
    }
    if (!first) {
        return -1;
    }
    // Rounding up matters: 0.4 ms left gives 1, whereas 0 would make the loop spin until the time
    // is reached.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*first - std::chrono::steady_clock::now());
    // A time already past must give 0, because a negative timeout makes poll wait for ever.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

// Nothing listens on the port once this returns, but it is not reserved and another socket may
// take it later.
std::uint16_t unused_port() {
    std::uint16_t port = 0;
    ::close(listen_on_loopback(port));
    return port;
}

fault_peer::fault_peer(fault_options peer_options) : options(std::move(peer_options)) {
    bound_port = options.port;
    listener = listen_on_loopback(bound_port);
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        ::close(listener);
        fail("pipe2");
    }
    thread = std::thread([this] { serve(); });
}

fault_peer::~fault_peer() {
    // The byte makes the wake pipe readable, which ends a poll that could otherwise wait for ever.
    const char stop = 1;
    (void)!::write(wake[1], &stop, 1);
    thread.join();
    ::close(wake[0]);
    ::close(wake[1]);
    ::close(listener);
}

std::string fault_peer::received() const {
    const std::lock_guard lock(received_mutex);
    return received_bytes;
}

void fault_peer::serve() {
    std::map<int, connection> open;
    // Closes a connection and, for a relay, its partner too. An unknown descriptor is ignored.
    const auto close_connection = [&](int fd) {
        const auto found = open.find(fd);
        if (found == open.end()) {
            return;
        }
        const int partner = found->second.partner;
        open.erase(found);
        ::close(fd);
        if (partner >= 0) {
            open.erase(partner);
            ::close(partner);
        }
    };
    for (;;) {
        // The wake pipe and the listener hold slots 0 and 1, so connections start at 2. The list
        // is rebuilt each round because the map changes.
        std::vector<pollfd> watched{{wake[0], POLLIN, 0}, {listener, POLLIN, 0}};
        for (const auto& [fd, state] : open) {
            watched.push_back({fd, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), poll_timeout(open)) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (watched[0].revents != 0) {
            break;
        }
        // Collected first, since closing erases entries from the map being walked.
        std::vector<int> due;
        for (const auto& [fd, state] : open) {
            if (state.close_at && *state.close_at <= std::chrono::steady_clock::now()) {
                due.push_back(fd);
            }
        }
        for (const int fd : due) {
            close_connection(fd);
        }
        if ((watched[1].revents & POLLIN) != 0) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // Counts from 1: with failures at 2, connections 1 and 2 get garbage and the third
                // is forwarded.
                const int index = ++accepted;
                if (options.behaviour == fault::close_at_once) {
                    ::close(client);
                } else if (options.behaviour == fault::fail_tls_handshake && index > options.failures) {
                    const int server = detail::connect_to_loopback(options.forward_port);
                    if (server < 0) {
                        ::close(client);
                    } else {
                        // The two entries name each other as partner, so data and closing pass
                        // both ways.
                        open[client] = connection{{}, server, true};
                        open[server] = connection{{}, client, false};
                    }
                } else {
                    open[client] = connection{};
                }
            }
        }
        for (std::size_t i = 2; i < watched.size(); ++i) {
            const int fd = watched[i].fd;
            // The descriptor may have been closed earlier in this round, as overdue or as the
            // partner of another.
            if (watched[i].revents == 0 || open.count(fd) == 0) {
                continue;
            }
            char buffer[16384];
            const auto n = ::recv(fd, buffer, sizeof(buffer), 0);
            // The end of either side closes the whole relay; a half-closed connection is not kept.
            if (n <= 0) {
                close_connection(fd);
                continue;
            }
            const std::string data(buffer, static_cast<std::size_t>(n));
            auto& state = open[fd];
            if (state.from_client) {
                const std::lock_guard lock(received_mutex);
                received_bytes += data;
            }
            if (state.partner >= 0) {
                send_all(state.partner, data);
                continue;
            }
            state.head += data;
            switch (options.behaviour) {
                case fault::send_garbage:
                case fault::fail_tls_handshake:
                    // The garbage goes out only after the client has sent something, for a TLS
                    // client its first handshake bytes.
                    send_all(fd, GARBAGE);
                    // This erases the entry that state refers to, so state must not be used
                    // afterwards.
                    close_connection(fd);
                    break;
                case fault::stall_then_close:
                    // The delay runs from the first bytes, and later ones do not extend it.
                    if (!state.close_at) {
                        state.close_at = std::chrono::steady_clock::now() + options.delay;
                    }
                    break;
                case fault::reply:
                    // The blank line ends the request headers; a body is not awaited. Searching
                    // all of head also finds an end split over two reads.
                    if (state.head.find("\r\n\r\n") != std::string::npos) {
                        send_all(fd, options.reply);
                        close_connection(fd);
                    }
                    break;
                default:
                    break;
            }
        }
    }
    for (const auto& [fd, state] : open) {
        ::close(fd);
    }
}

}  // namespace tarvolin::monitoring_modules::test_peers
