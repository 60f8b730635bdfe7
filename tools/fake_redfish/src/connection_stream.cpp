#include "connection_stream.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace tarvolin::monitoring_modules::fake_redfish {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The response head without its Content-Type line; anything else passes unchanged.
std::string without_content_type(std::string_view data) {
    if (data.substr(0, 5) != "HTTP/") {
        return std::string(data);
    }
    std::string out;
    std::size_t start = 0;
    while (start < data.size()) {
        auto end = data.find("\r\n", start);
        end = end == std::string_view::npos ? data.size() : end + 2;
        const auto line = data.substr(start, end - start);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || !equals_ignoring_case(line.substr(0, colon), "Content-Type")) {
            out.append(line);
        }
        start = end;
    }
    return out;
}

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

bool connection_stream::has_buffered_input() const {
    return begin_ < end_ || (session_ != nullptr && SSL_pending(session_) > 0);
}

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
    const auto count = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, count);
    begin_ += count;
    return static_cast<ssize_t>(count);
}

bool connection_stream::write_all(const char* ptr, std::size_t size) {
    if (session_ != nullptr) {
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

ssize_t connection_stream::write(const char* ptr, size_t size) {
    if (aborted_) {
        return -1;
    }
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
    if (head && body_cut_) {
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

void connection_stream::get_remote_ip_and_port(std::string& ip, int& port) const {
    endpoint_of(fd_, true, ip, port);
}

void connection_stream::get_local_ip_and_port(std::string& ip, int& port) const {
    endpoint_of(fd_, false, ip, port);
}

void connection_stream::abort() noexcept {
    aborted_ = true;
    ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace tarvolin::monitoring_modules::fake_redfish
