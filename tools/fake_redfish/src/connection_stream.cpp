/*
 * Carries bytes between httplib and one socket, plain or through TLS, and can alter a response on
 * its way out. Reads go through a small buffer that fill_buffer() refills when empty. A generated
 * body or a body cut waits until write() sees data that begins with "HTTP/", which it takes for a
 * whole head; from there the stream sends its own body or starts counting body bytes. After
 * abort() the socket is shut down but not closed.
 */
#include "connection_stream.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace tarvolin::monitoring_modules::fake_redfish {

namespace {

// The casts matter: tolower() is undefined for a negative char.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The response head without the header lines of the dropped names, and with the added line
// (without its CR LF; none when empty) before the blank line that ends the head.
std::string edited_head(std::string_view head, std::initializer_list<std::string_view> dropped,
                        std::string_view added = {}) {
    std::string out;
    std::size_t start = 0;
    while (start < head.size()) {
        auto end = head.find("\r\n", start);
        end = end == std::string_view::npos ? head.size() : end + 2;
        const auto line = head.substr(start, end - start);
        const auto colon = line.find(':');
        // The status line "HTTP/1.1 200 OK" and the blank line have no colon, get an empty name
        // and so are kept.
        const auto name = colon == std::string_view::npos ? std::string_view{} : line.substr(0, colon);
        if (line == "\r\n" && !added.empty()) {
            out.append(added).append("\r\n");
        }
        if (std::none_of(dropped.begin(), dropped.end(),
                         [&](std::string_view drop) { return equals_ignoring_case(name, drop); })) {
            out.append(line);
        }
        start = end;
    }
    return out;
}

// The response head without its Content-Type line; anything else passes unchanged.
std::string without_content_type(std::string_view data) {
    if (data.substr(0, 5) != "HTTP/") {
        return std::string(data);
    }
    return edited_head(data, {"Content-Type"});
}

// Leaves ip and port unchanged when the call fails or the address is not IPv4.
void endpoint_of(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int result = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                            : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (result != 0 || address.sin_family != AF_INET) {
        return;
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(address.sin_port);
}

}  // namespace

connection_stream::connection_stream(int fd, SSL* session, std::chrono::milliseconds io_timeout) noexcept
    : fd_(fd), session_(session), io_timeout_(io_timeout) {}

// Bytes that OpenSSL has already decrypted no longer show on the socket, so poll() alone would
// wait for data that is here.
bool connection_stream::has_buffered_input() const {
    return begin_ < end_ || (session_ != nullptr && SSL_pending(session_) > 0);
}

// An interrupted poll() starts again with the full timeout. An error or hang-up also counts as
// ready; the read or write that follows then reports it.
bool connection_stream::poll_for(short events, std::chrono::milliseconds timeout) const {
    pollfd entry{fd_, events, 0};
    int result;
    do {
        result = ::poll(&entry, 1, static_cast<int>(timeout.count()));
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

bool connection_stream::is_readable() const {
    return has_buffered_input();
}

bool connection_stream::is_writable() const {
    return !aborted_ && poll_for(POLLOUT, io_timeout_);
}

bool connection_stream::wait_for_request(std::chrono::milliseconds idle_timeout) const {
    return !aborted_ && (has_buffered_input() || poll_for(POLLIN, idle_timeout));
}

// Returns the bytes read, 0 when the peer ended the stream, or -1 on abort, timeout or error. Call
// it only with an empty buffer, since it starts again at position 0.
ssize_t connection_stream::fill_buffer() {
    if (aborted_) {
        return -1;
    }
    if (!has_buffered_input() && !poll_for(POLLIN, io_timeout_)) {
        return -1;
    }
    begin_ = end_ = 0;
    if (session_ != nullptr) {
        const int count = SSL_read(session_, buffer_.data(), static_cast<int>(buffer_.size()));
        if (count > 0) {
            end_ = static_cast<std::size_t>(count);
            return count;
        }
        return SSL_get_error(session_, count) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    ssize_t count;
    do {
        count = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
    } while (count < 0 && errno == EINTR);
    if (count > 0) {
        end_ = static_cast<std::size_t>(count);
    }
    return count;
}

ssize_t connection_stream::read(char* ptr, size_t size) {
    if (begin_ == end_) {
        const auto filled = fill_buffer();
        if (filled <= 0) {
            return filled;
        }
    }
    // May return less than asked: with 10 bytes buffered, reads of 4 give 4, 4 and 2.
    const auto count = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, count);
    begin_ += count;
    return static_cast<ssize_t>(count);
}

bool connection_stream::write_all(const char* ptr, std::size_t size) {
    if (session_ != nullptr) {
        // SSL_write() of 0 bytes is undefined, so an empty buffer succeeds without a call.
        return size == 0 || SSL_write(session_, ptr, static_cast<int>(size)) > 0;
    }
    while (size > 0) {
        if (aborted_ || !poll_for(POLLOUT, io_timeout_)) {
            return false;
        }
        const auto count = ::send(fd_, ptr, size, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        ptr += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// Returns the size httplib passed in whenever the data went out, even if the bytes sent differ,
// because httplib counts progress in its own data.
ssize_t connection_stream::write(const char* ptr, size_t size) {
    if (aborted_) {
        return -1;
    }
    // With a cut after 10 bytes, body writes of 8 and 8 bytes pass 8 and then 2, after which the
    // connection is aborted.
    if (body_budget_) {
        // httplib writes the head first and the body after it.
        const auto passed = std::min(size, *body_budget_);
        *body_budget_ -= passed;
        const bool sent = write_all(ptr, passed);
        if (passed < size || !sent) {
            body_budget_.reset();
            abort();
            return -1;
        }
        return static_cast<ssize_t>(size);
    }
    const bool head = std::string_view(ptr, size).substr(0, 5) == "HTTP/";
    if (head && generated_) {
        const auto body = std::move(*generated_);
        generated_.reset();
        const auto framing =
            body.chunked ? std::string("Transfer-Encoding: chunked") : "Content-Length: " + std::to_string(body.size);
        // httplib framed an empty body, so its length lines give way to the one for the generated
        // body.
        const auto rewritten =
            edited_head(std::string_view(ptr, size), {"Content-Length", "Transfer-Encoding"}, framing);
        if (!write_all(rewritten.data(), rewritten.size()) || !write_generated(body)) {
            abort();
            return -1;
        }
        return static_cast<ssize_t>(size);
    }
    if (head && body_cut_) {
        // Takes effect from the next write, so the head itself does not use up the budget.
        body_budget_ = body_cut_;
        body_cut_.reset();
    }
    if (omit_content_type_) {
        omit_content_type_ = false;
        const auto without = without_content_type(std::string_view(ptr, size));
        return write_all(without.data(), without.size()) ? static_cast<ssize_t>(size) : -1;
    }
    return write_all(ptr, size) ? static_cast<ssize_t>(size) : -1;
}

bool connection_stream::write_generated(const generated_body& body) {
    std::string piece;
    for (std::size_t offset = 0; offset < body.size; offset += piece.size()) {
        // A body of 100000 bytes goes out as pieces of 65536 and 34464; as chunks their size lines
        // are "10000" and "86a0".
        piece.resize(std::min<std::size_t>(body.size - offset, 65536));
        body.fill(offset, piece);
        if (body.chunked) {
            char size_line[32];
            const int length = std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
            if (!write_all(size_line, static_cast<std::size_t>(length))) {
                return false;
            }
            piece += "\r\n";
        }
        if (!write_all(piece.data(), piece.size())) {
            return false;
        }
        if (body.chunked) {
            // Takes the CR LF off again, since the loop adds the piece's size to the offset and
            // must count body bytes only.
            piece.resize(piece.size() - 2);
        }
    }
    // The zero-size chunk ends the body; without it the client would wait for more.
    return !body.chunked || write_all("0\r\n\r\n", 5);
}

void connection_stream::get_remote_ip_and_port(std::string& ip, int& port) const {
    endpoint_of(fd_, true, ip, port);
}

void connection_stream::get_local_ip_and_port(std::string& ip, int& port) const {
    endpoint_of(fd_, false, ip, port);
}

// Shuts down rather than closes, because the descriptor belongs to the caller.
void connection_stream::abort() noexcept {
    aborted_ = true;
    ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace tarvolin::monitoring_modules::fake_redfish
