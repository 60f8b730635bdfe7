#include <fake_redfish/fake_redfish_server.hpp>

#include <fake_redfish/exceptions.hpp>
#include <fake_redfish/request_target.hpp>
#include <fake_redfish/tree_resolver.hpp>

#include "connection_stream.hpp"
#include "file_descriptor.hpp"
#include "tls_context.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

namespace tarvolin::monitoring_modules::fake_redfish {

namespace {

// Keep this a whole number of seconds: the socket options and httplib receive it cut down to
// seconds, while connection_stream gets the milliseconds.
constexpr std::chrono::milliseconds io_timeout{10000};
constexpr auto json_type = "application/json";

// The connection that the current thread serves, for handlers that must cut it off.
thread_local connection_stream* current_stream = nullptr;

// The extra byte is for the NUL that EVP_EncodeBlock writes after its output; the resize drops it
// again. A text of 5 bytes gets 4 * 2 + 1 = 9 bytes of room and yields 8 characters.
std::string base64(const std::string& text) {
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

bool is_success(int status) {
    return status >= 200 && status <= 299;
}

// The message may quote a request path, which can hold bytes that are not UTF-8. The replace
// handler turns those into U+FFFD; with the default handler dump() would throw.
std::string error_document(int status, const std::string& message) {
    const nlohmann::json document{
        {"error", {{"code", "Base.1.0.GeneralError"}, {"message", "HTTP " + std::to_string(status) + ": " + message}}}};
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Malformed input gives an empty string, so a client's bad header cannot raise an error here.
std::string decoded_base64(const std::string& text) {
    std::string out(3 * (text.size() / 4), '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) {
        return {};
    }
    // EVP_DecodeBlock counts the padding as zero bytes.
    const auto tail = text.end() - static_cast<std::ptrdiff_t>(std::min<std::size_t>(text.size(), 2));
    // At most two "=" can end the text, so only its last two characters are counted. 8 characters
    // ending in one "=" decode to 6 bytes, of which 5 are kept.
    const auto padding = static_cast<std::size_t>(std::count(tail, text.end(), '='));
    out.resize(static_cast<std::size_t>(length) - std::min(padding, static_cast<std::size_t>(length)));
    return out;
}

// The request as an echoing gateway shows it: the head as it came, and the Basic credentials
// decoded and re-encoded.
nlohmann::json echo_of(const httplib::Request& request) {
    std::string head = request.method + " " + request.target + " " + request.version + "\r\n";
    for (const auto& [name, value] : request.headers) {
        head += name + ": " + value + "\r\n";
    }
    nlohmann::json echo{{"Head", head}};
    const auto authorization = request.get_header_value("Authorization");
    constexpr std::string_view scheme = "Basic ";
    if (authorization.rfind(scheme, 0) == 0) {
        const auto pair = decoded_base64(authorization.substr(scheme.size()));
        // Only the first colon separates, so "a:b:c" is user "a" with password "b:c". Without a
        // colon the whole text becomes the user and the password is empty.
        const auto colon = pair.find(':');
        echo["User"] = pair.substr(0, colon);
        echo["Password"] = colon == std::string::npos ? "" : pair.substr(colon + 1);
        // The token again as JWT-style encoders write the same bytes: URL-safe, without padding.
        auto token = authorization.substr(scheme.size());
        std::replace(token.begin(), token.end(), '+', '-');
        std::replace(token.begin(), token.end(), '/', '_');
        echo["Token"] = token.substr(0, token.find('='));
    }
    return echo;
}

// The code point that begins a UTF-8 text and its length in bytes; a byte that begins no valid
// sequence stands for U+FFFD.
struct utf8_point {
    char32_t point;
    std::size_t length;
    bool valid;
};

// The text must not be empty. The lead byte gives the length and the first bits, and each
// following byte adds six: C3 A9 has length 2, starts with 3 and becomes (3 << 6) | 0x29 = U+00E9.
// An invalid start reports length 1, so a caller that advances by the length skips one byte and
// makes progress.
utf8_point first_point(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x06 ? 2
                               : (lead >> 4) == 0x0E ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length != 0 && length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[k]);
        valid = (next & 0xC0) == 0x80;
        point = (point << 6) | (next & 0x3F);
    }
    return valid ? utf8_point{point, length, true} : utf8_point{U'\uFFFD', 1, false};
}

// \uxxxx, or a surrogate pair of them beyond U+FFFF.
void append_unicode_escape(std::string& out, char32_t point, bool upper) {
    const auto append_unit = [&](unsigned unit) {
        const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += digits[(unit >> shift) & 0xF];
        }
    };
    if (point > 0xFFFF) {
        // The 20 bits above 0x10000 are split into two halves of ten. U+1F600 has offset 0xF600,
        // so the units are 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
        const auto offset = static_cast<unsigned>(point - 0x10000);
        append_unit(0xD800 + (offset >> 10));
        append_unit(0xDC00 + (offset & 0x3FF));
    } else {
        append_unit(static_cast<unsigned>(point));
    }
}

// The letter of a character's two-byte escape, 0 where it has none.
char short_escape(char32_t point) {
    switch (point) {
    case U'"':
        return '"';
    case U'\\':
        return '\\';
    case U'/':
        return '/';
    case U'\b':
        return 'b';
    case U'\f':
        return 'f';
    case U'\n':
        return 'n';
    case U'\r':
        return 'r';
    case U'\t':
        return 't';
    default:
        return 0;
    }
}

// A JSON string of the text, written in one of the escaping forms other than minimal.
std::string json_string(std::string_view text, echo_escaping escapes) {
    std::string out = "\"";
    std::size_t index = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto [point, length, valid] = first_point(text.substr(at));
        const auto bytes = text.substr(at, length);
        at += length;
        // These cannot be copied as they are: JSON forbids control characters, quote and backslash
        // in a string, and an invalid byte would spoil the UTF-8 of the answer.
        const bool required = !valid || point < 0x20 || point == U'"' || point == U'\\';
        const char letter = short_escape(point);
        if (escapes != echo_escaping::mixed) {
            if (letter != 0 && (required || point == U'/')) {
                out += '\\';
                out += letter;
            } else if (required || point >= 0x80 || point == U'<' || point == U'>' || point == U'&' || point == U'\'') {
                append_unicode_escape(out, point, escapes == echo_escaping::ascii_upper);
            } else {
                // Only ASCII gets this far, so the cast to one byte loses nothing.
                out += static_cast<char>(point);
            }
            continue;
        }
        switch (index++ % 4) {
        case 0:
            if (!required) {
                out += bytes;
                break;
            }
            [[fallthrough]];
        case 1:
            if (letter != 0) {
                out += '\\';
                out += letter;
                break;
            }
            [[fallthrough]];
        case 2:
            append_unicode_escape(out, point, false);
            break;
        default:
            append_unicode_escape(out, point, true);
        }
    }
    out += '"';
    return out;
}

// Bodies that are empty, are not JSON or are not an object stay as they are. Parsing without
// exceptions yields a discarded value for bad JSON, which the object test rejects as well.
void add_echo(const httplib::Request& request, httplib::Response& response, echo_escaping escapes) {
    if (response.body.empty()) {
        return;
    }
    auto document = nlohmann::json::parse(response.body, nullptr, false);
    if (!document.is_object()) {
        return;
    }
    if (escapes == echo_escaping::minimal) {
        document["EchoedRequest"] = echo_of(request);
        response.body = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    // nlohmann escapes only what JSON requires, so the echoed values are written by hand.
    document.erase("EchoedRequest");
    std::string echo = R"("EchoedRequest":{)";
    const auto quoted = echo_of(request);
    for (const auto& [name, value] : quoted.items()) {
        // The echo text ends in "{" only before its first member, which is how the comma is left
        // out there. The values echo_of() makes are all strings, as get<std::string>() requires.
        echo += (echo.back() == '{' ? "\"" : ",\"") + name + "\":" + json_string(value.get<std::string>(), escapes);
    }
    auto body = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Reopens the dumped object by removing its closing brace, then appends the echo and closes
    // both objects: {"a":1} becomes {"a":1,"EchoedRequest":{...}}. An empty document needs no
    // comma.
    body.pop_back();
    response.body = body + (document.empty() ? "" : ",") + echo + "}}";
}

// A piece of a generated body of `size` bytes from `offset` on: a JSON object when there is
// room for one, blanks otherwise.
void fill_generated(std::size_t size, std::size_t offset, std::span<char> piece) {
    constexpr std::string_view prefix = R"({"Filler":")";
    constexpr std::string_view suffix = R"("})";
    const bool object = size >= prefix.size() + suffix.size();
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const auto at = offset + i;
        piece[i] = !object                      ? ' '
                   : at < prefix.size()         ? prefix[at]
                   : at >= size - suffix.size() ? suffix[at - (size - suffix.size())]
                                                : 'x';
    }
}

void answer(httplib::Response& response, int status, std::string body) {
    response.status = status;
    response.set_content(std::move(body), json_type);
}

void answer_error(httplib::Response& response, int status, const std::string& message) {
    answer(response, status, error_document(status, message));
}

// An empty file is a success with an empty string; nothing is returned only when the file cannot
// be opened or reading breaks off, which respond_from_tree() answers with 404.
std::optional<std::string> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return std::move(content).str();
}

// SOCK_CLOEXEC keeps programs started by this process from inheriting the listener and holding the
// port. Failures of bind and listen are reported alike, with the port and the system's reason.
file_descriptor listen_on_loopback(std::uint16_t port) {
    file_descriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        throw exceptions::server_error(std::string("cannot create socket: ") + std::strerror(errno));
    }
    // Lets a new server bind a port on which connections of an earlier one still linger in
    // TIME_WAIT.
    const int yes = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0) {
        throw exceptions::server_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                       std::strerror(errno));
    }
    return fd;
}

// Asks the socket itself, since a requested port of 0 leaves the choice to the system.
std::uint16_t port_of(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

void set_connection_options(int fd) {
    // httplib writes head and body separately; without this the body waits for a delayed ACK.
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // Bounds the blocking reads and writes of a TLS handshake or record; plain I/O polls first.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(io_timeout);
    const timeval limit{static_cast<time_t>(seconds.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// OpenSSL writes to the socket without suppressing the signal, so a client that has gone away
// would otherwise end the whole process. With the signal blocked, the write fails with EPIPE
// instead.
void block_sigpipe_in_this_thread() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// httplib parses requests and writes responses; connections are accepted and kept here, so that
// they can be counted, cut off and closed when the server stops.
class request_processor final : public httplib::Server {
public:
    using httplib::Server::process_request;
};

}  // namespace

// mutex_ guards open_, faults_, log_, log_generation_ and stopped_. options_, tree_,
// expected_token_, tls_ and port_ are settled in the constructor before the acceptor starts, so
// the threads read them without the lock.
class fake_redfish_server::impl {
public:
    explicit impl(server_options options);
    // Every thread must be joined before the members it uses are destroyed; destroying a
    // std::thread that is still joinable would also terminate the process.
    ~impl() { stop(); }

    std::uint16_t port() const noexcept { return port_; }
    bool uses_tls() const noexcept { return tls_ != nullptr; }

    void set_fault(const std::string& path, fault_rule rule);
    void clear_fault(const std::string& path);
    void clear_faults();

    std::vector<request_record> requests() const;
    std::size_t connection_count() const noexcept { return connections_; }
    void clear_log();
    bool await_open_connections(std::size_t count, std::chrono::milliseconds within);

    void stop() noexcept;

private:
    // The serving thread holds a reference to this object, so it must stay at one address and
    // outlive that thread. fd becomes -1 once closed, and finished tells the reaper that the
    // thread has no work left but to return; both change under mutex_.
    struct connection {
        int fd;
        std::thread thread;
        bool finished{false};
    };

    void accept_connections();
    void reap_finished_connections();
    void serve(connection& peer);
    void close_connection(connection& peer);

    void handle(const httplib::Request& request, httplib::Response& response);
    int respond(const httplib::Request& request, const std::string& path, httplib::Response& response);
    void respond_from_tree(const std::string& method, const std::string& path, httplib::Response& response) const;
    bool authorised(const httplib::Request& request) const;
    std::optional<fault_rule> take_fault(const std::string& path);

    // Must stay declared before tree_, which is built from it.
    const server_options options_;
    const tree_resolver tree_;
    // The Base64 text a client has to send, or nothing when the server is open to everyone.
    std::optional<std::string> expected_token_;
    std::unique_ptr<tls_context> tls_;
    request_processor processor_;
    file_descriptor listener_;
    // An eventfd that stop() writes to; it interrupts the acceptor's endless poll.
    file_descriptor wake_;
    std::uint16_t port_{0};

    // Atomic because the accept and serve loops test it without the lock, yet stop() sets it under
    // mutex_ so that a delayed answer waiting on stop_signal_ cannot miss the change.
    std::atomic<bool> stopping_{false};
    // Connections accepted since the last clear_log(), not those open now.
    std::atomic<std::size_t> connections_{0};
    mutable std::mutex mutex_;
    std::condition_variable stop_signal_;
    std::condition_variable connection_closed_;
    bool stopped_{false};
    // Also holds finished connections until their threads have been joined.
    std::list<std::unique_ptr<connection>> open_;
    std::map<std::string, fault_rule> faults_;
    std::vector<request_record> log_;
    // Grows with each clear_log(), so a request still being answered can tell that its index into
    // log_ has gone stale.
    std::size_t log_generation_{0};
    std::thread acceptor_;
};

fake_redfish_server::impl::impl(server_options options)
    : options_(std::move(options)), tree_(options_.tree, options_.form) {
    if (options_.credentials) {
        expected_token_ = base64(options_.credentials->user + ":" + options_.credentials->password);
    }
    if (options_.tls) {
        tls_ = std::make_unique<tls_context>(*options_.tls);
    }

    // Returning Handled makes httplib skip its own routing, so handle() decides the answer for
    // every method and path.
    processor_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
    processor_.set_keep_alive_timeout(options_.keep_alive_timeout.count());
    processor_.set_keep_alive_max_count(1000000);
    processor_.set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(io_timeout).count());
    processor_.set_write_timeout(std::chrono::duration_cast<std::chrono::seconds>(io_timeout).count());
    processor_.set_payload_max_length(1 << 20);

    listener_ = listen_on_loopback(options_.port);
    // Read back after binding, so port() reports the real number even when 0 was asked for.
    port_ = port_of(listener_.get());
    wake_ = file_descriptor(::eventfd(0, EFD_CLOEXEC));
    if (!wake_.valid()) {
        throw exceptions::server_error(std::string("cannot create eventfd: ") + std::strerror(errno));
    }
    // Started last: the thread uses the listener and the eventfd at once, and an exception thrown
    // earlier in the constructor leaves no running thread behind.
    acceptor_ = std::thread([this] { accept_connections(); });
}

void fake_redfish_server::impl::accept_connections() {
    block_sigpipe_in_this_thread();
    while (!stopping_) {
        pollfd entries[2] = {{listener_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        // A poll interrupted by a signal is simply repeated, after another look at stopping_.
        if (::poll(entries, 2, -1) < 0) {
            continue;
        }
        // Tested before the listener, so a client arriving together with stop() is not accepted.
        if (entries[1].revents != 0) {
            break;
        }
        const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or memory, the pending connection keeps the listener readable and
            // poll would return at once. The pause keeps the loop from spinning until something is
            // freed.
            if (errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == ENOBUFS) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            continue;
        }
        ++connections_;
        set_connection_options(fd);
        // Must come before the lock below, because it takes mutex_ itself and the mutex is not
        // recursive.
        reap_finished_connections();
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(fd);
            break;
        }
        // The lock is held until peer.thread is assigned. A very short connection therefore cannot
        // be marked finished, and reaped by another thread, while its thread handle is still
        // empty.
        auto& peer = *open_.emplace_back(std::make_unique<connection>(connection{fd, {}}));
        peer.thread = std::thread([this, &peer] { serve(peer); });
    }
}

// Finished entries are moved out under the lock and joined after it is released, so other threads
// are not held up. Moving them also ensures that two callers cannot join the same thread.
void fake_redfish_server::impl::reap_finished_connections() {
    std::list<std::unique_ptr<connection>> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = open_.begin(); it != open_.end();) {
            // Taken before the splice, after which the iterator belongs to the other list and
            // would step through that one.
            auto next = std::next(it);
            if ((*it)->finished) {
                finished.splice(finished.end(), open_, it);
            }
            it = next;
        }
    }
    for (auto& peer : finished) {
        peer->thread.join();
    }
}

// Runs one connection from the TLS handshake to the close. A failed handshake ends it without any
// request being logged, though the connection has already been counted.
void fake_redfish_server::impl::serve(connection& peer) {
    block_sigpipe_in_this_thread();
    try {
        std::unique_ptr<SSL, decltype(&SSL_free)> session(nullptr, &SSL_free);
        if (tls_) {
            session = tls_->new_session(peer.fd);
            if (!session || SSL_accept(session.get()) != 1) {
                close_connection(peer);
                return;
            }
        }
        connection_stream stream(peer.fd, session.get(), io_timeout);
        // Points to an object on this stack, so it is reset on every way out of the loop, before
        // or just after the stream is gone.
        current_stream = &stream;
        const auto set_up = [&session](httplib::Request& request) {
            request.ssl = session.get();
        };
        // Ends when the client stays idle too long or when stop() shuts the socket down, which
        // wakes the wait.
        while (!stopping_ && stream.wait_for_request(
                                 std::chrono::duration_cast<std::chrono::milliseconds>(options_.keep_alive_timeout))) {
            bool closed_by_peer = false;
            if (!processor_.process_request(stream, false, closed_by_peer, set_up) || closed_by_peer ||
                stream.aborted()) {
                break;
            }
        }
        current_stream = nullptr;
        // After an abort no TLS closing message is sent, so the client sees a cut connection and
        // not an orderly end.
        if (session && !stream.aborted()) {
            SSL_shutdown(session.get());
        }
    } catch (...) {
        // An exception that left the thread's function would terminate the process; here it costs
        // only this connection, which is closed below.
        current_stream = nullptr;
    }
    close_connection(peer);
}

void fake_redfish_server::impl::close_connection(connection& peer) {
    {
        // Closed under the lock, so that stop() never shuts down a descriptor that was reused.
        std::lock_guard lock(mutex_);
        ::close(peer.fd);
        peer.fd = -1;
        peer.finished = true;
    }
    connection_closed_.notify_all();
}

// Each close_connection() wakes the wait to count again. Clients still queued in the kernel and
// not yet accepted do not count as open.
bool fake_redfish_server::impl::await_open_connections(std::size_t count, std::chrono::milliseconds within) {
    const auto open = [this] {
        return static_cast<std::size_t>(
            std::count_if(open_.begin(), open_.end(), [](const auto& peer) { return !peer->finished; }));
    };
    bool reached;
    {
        std::unique_lock lock(mutex_);
        reached = connection_closed_.wait_for(lock, within, [&] { return open() <= count; });
    }
    // Closing is announced slightly before the thread ends, so joining here is what guarantees
    // that its stream and session have been freed. It is done after a timeout too.
    reap_finished_connections();
    return reached;
}

// Logs the request before answering it, so requests() shows it with status 0 while a delay is
// running. The log keeps the path as sent; the normalised one serves for rules and the tree.
void fake_redfish_server::impl::handle(const httplib::Request& request, httplib::Response& response) {
    auto target = split_request_target(request.target);
    const auto path = normalise_path(target.path);
    std::size_t index;
    std::size_t generation;
    {
        std::lock_guard lock(mutex_);
        log_.push_back({request.method, request.target, std::move(target.path), std::move(target.query),
                        request.has_header("Authorization"), 0});
        // An index and not a reference, because requests on other connections may make the vector
        // grow and move its records.
        index = log_.size() - 1;
        generation = log_generation_;
    }

    const int status = respond(request, path, response);
    if (options_.echo_requests && status != 0) {
        add_echo(request, response, options_.echo_escapes);
    }

    std::optional<request_record> answered;
    {
        std::lock_guard lock(mutex_);
        // If clear_log() ran meanwhile, the same index may now belong to a newer request. Record 0
        // of generation 3 must not receive the status of record 0 of generation 2.
        if (generation == log_generation_) {
            log_[index].status = status;
            answered = log_[index];
        }
    }
    // Called with a copy and without the lock, so the callback may itself ask for requests() or
    // set a fault without a deadlock.
    if (answered && options_.on_request) {
        options_.on_request(*answered);
    }
}

// The status sent, or 0 when the connection was closed without an answer.
int fake_redfish_server::impl::respond(const httplib::Request& request, const std::string& path,
                                       httplib::Response& response) {
    if (!authorised(request)) {
        answer_error(response, 401, "authentication required");
        response.set_header("WWW-Authenticate", "Basic realm=\"fake_redfish\"");
        return response.status;
    }

    // Reached only with accepted credentials, so a refused request does not use up one of the
    // rule's times.
    const auto rule = take_fault(path);
    if (rule && rule->delay.count() > 0) {
        // Waiting releases mutex_, so a delay holds up only this connection, and stop() ends it
        // early.
        std::unique_lock lock(mutex_);
        stop_signal_.wait_for(lock, rule->delay, [this] { return stopping_.load(); });
    }
    if ((rule && rule->close_connection) || stopping_) {
        current_stream->abort();
        return 0;
    }

    // The normal answer is built first; the rule then overwrites parts of it, in an order where
    // later steps rely on earlier ones.
    respond_from_tree(request.method, path, response);
    if (!rule) {
        return response.status;
    }

    if (rule->status) {
        response.status = *rule->status;
        // A rule with status 503 and no body gets an error document, while one with status 201
        // keeps the body from the tree.
        if (!rule->body && !is_success(response.status)) {
            response.body = error_document(response.status, "fault rule for " + path);
        }
    }
    if (rule->body) {
        response.body = *rule->body;
    }
    if (rule->generated_body_bytes && request.method != "HEAD") {
        const auto size = *rule->generated_body_bytes;
        // connection_stream requires httplib's own body to be empty when it generates one. The
        // filler captures the size by value because it runs when the response is written, after
        // the local rule is gone.
        response.body.clear();
        current_stream->generate_body_once(size, rule->chunked, [size](std::size_t offset, std::span<char> piece) {
            fill_generated(size, offset, piece);
        });
    }
    if (rule->content_type) {
        // set_header() adds an entry and does not replace one, so without the erase two
        // Content-Type lines would go out.
        response.headers.erase("Content-Type");
        response.set_header("Content-Type", *rule->content_type);
    }
    if (rule->omit_content_type) {
        response.headers.erase("Content-Type");
        current_stream->omit_content_type_once();
    }
    // Must follow the body steps, as it compares with the final length: a body of 10 bytes is cut
    // by a limit of 9 but goes whole with a limit of 10.
    if (rule->close_after_body_bytes && request.method != "HEAD" &&
        response.body.size() > *rule->close_after_body_bytes) {
        current_stream->cut_body_after(*rule->close_after_body_bytes);
    }
    return response.status;
}

void fake_redfish_server::impl::respond_from_tree(const std::string& method, const std::string& path,
                                                  httplib::Response& response) const {
    if (method != "GET" && method != "HEAD") {
        answer_error(response, 405, method + " is not supported");
        response.set_header("Allow", "GET, HEAD");
        return;
    }
    // The version document is built in and needs no file in the tree; normalising has already
    // turned "/redfish/" into this path.
    if (path == "/redfish") {
        answer(response, 200, R"({"v1":"/redfish/v1/"})");
        return;
    }
    const auto file = tree_.resolve(path);
    auto content = file ? read_file(*file) : std::nullopt;
    if (!content) {
        answer_error(response, 404, "no resource at " + path);
        return;
    }
    answer(response, 200, std::move(*content));
}

bool fake_redfish_server::impl::authorised(const httplib::Request& request) const {
    if (!expected_token_) {
        return true;
    }
    const auto value = request.get_header_value("Authorization");
    constexpr std::string_view scheme = "basic ";
    // The scheme is compared without regard to case. The length test comes first because
    // std::equal reads as many characters from the header as the scheme has.
    if (value.size() <= scheme.size() || !std::equal(scheme.begin(), scheme.end(), value.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        return false;
    }
    // Several spaces after the scheme are accepted, but the rest must match the expected token
    // exactly, including its padding.
    const auto token_start = value.find_first_not_of(' ', scheme.size());
    return token_start != std::string::npos && value.compare(token_start, std::string::npos, *expected_token_) == 0;
}

std::optional<fault_rule> fake_redfish_server::impl::take_fault(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto it = faults_.find(path);
    if (it == faults_.end()) {
        return std::nullopt;
    }
    // Copied before counting down, as the entry may be erased and other threads may replace it
    // while this request is served. With times 2, the first call leaves 1, the second reaches 0
    // and erases the rule, and both return it; with times 0 nothing is counted.
    auto rule = it->second;
    if (it->second.times > 0 && --it->second.times == 0) {
        faults_.erase(it);
    }
    return rule;
}

void fake_redfish_server::impl::set_fault(const std::string& path, fault_rule rule) {
    std::lock_guard lock(mutex_);
    // "/redfish/v1/?x=1" is stored as "/redfish/v1". A rule already there is replaced whole,
    // including what was left of its times.
    faults_[normalise_path(split_request_target(path).path)] = std::move(rule);
}

void fake_redfish_server::impl::clear_fault(const std::string& path) {
    std::lock_guard lock(mutex_);
    faults_.erase(normalise_path(split_request_target(path).path));
}

void fake_redfish_server::impl::clear_faults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::vector<request_record> fake_redfish_server::impl::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void fake_redfish_server::impl::clear_log() {
    std::lock_guard lock(mutex_);
    log_.clear();
    ++log_generation_;
    // Connections that stay open are not counted again, even if they carry further requests.
    connections_ = 0;
}

void fake_redfish_server::impl::stop() noexcept {
    {
        // The first caller does the work and later ones return here. Setting the flag under the
        // lock closes the gap in which a delayed answer has tested it but is not yet asleep.
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return;
        }
        stopped_ = true;
        stopping_ = true;
    }
    stop_signal_.notify_all();
    // An eventfd takes writes of exactly eight bytes. The value is not read back, so the
    // descriptor stays readable and the acceptor sees it whenever it polls next.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
    // Once the acceptor has ended, nothing can be added to open_, and the listener it was polling
    // can be closed.
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    listener_.reset();

    std::list<std::unique_ptr<connection>> peers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& peer : open_) {
            // Shutting down, and not closing, wakes a thread blocked on the socket and leaves the
            // close to that thread. Entries with -1 are closed already, and their number may
            // belong to another file.
            if (peer->fd >= 0) {
                ::shutdown(peer->fd, SHUT_RDWR);
            }
        }
        // The joins happen outside the lock because each ending thread needs mutex_ in
        // close_connection(). The local list keeps the connection objects alive until their
        // threads are done.
        peers.swap(open_);
    }
    for (auto& peer : peers) {
        peer->thread.join();
    }
}

fake_redfish_server::fake_redfish_server(server_options options) : impl_(std::make_unique<impl>(std::move(options))) {}

// Defined here, where impl is a complete type, as std::unique_ptr needs for deleting it.
fake_redfish_server::~fake_redfish_server() = default;

std::uint16_t fake_redfish_server::port() const noexcept {
    return impl_->port();
}

std::string fake_redfish_server::base_url() const {
    return std::string(impl_->uses_tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

void fake_redfish_server::set_fault(const std::string& path, fault_rule rule) {
    impl_->set_fault(path, std::move(rule));
}

void fake_redfish_server::clear_fault(const std::string& path) {
    impl_->clear_fault(path);
}

void fake_redfish_server::clear_faults() {
    impl_->clear_faults();
}

std::vector<request_record> fake_redfish_server::requests() const {
    return impl_->requests();
}

std::vector<std::string> fake_redfish_server::requested_paths() const {
    std::vector<std::string> paths;
    // Works on the copy that requests() returns, so moving the paths out leaves the log itself
    // intact.
    for (auto& record : impl_->requests()) {
        paths.push_back(std::move(record.path));
    }
    return paths;
}

std::size_t fake_redfish_server::connection_count() const noexcept {
    return impl_->connection_count();
}

void fake_redfish_server::clear_log() {
    impl_->clear_log();
}

bool fake_redfish_server::await_open_connections(std::size_t count, std::chrono::milliseconds within) {
    return impl_->await_open_connections(count, within);
}

void fake_redfish_server::stop() noexcept {
    impl_->stop();
}

}  // namespace tarvolin::monitoring_modules::fake_redfish
