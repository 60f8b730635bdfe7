#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tarvolin::monitoring_modules::fake_redfish {

// httplib's stream over one accepted socket, through TLS when a session is given. The socket and
// the session stay owned by the caller. Reads are buffered; writes never raise SIGPIPE on a plain
// socket (a TLS connection's thread blocks that signal itself).
class connection_stream final : public httplib::Stream {
public:
    connection_stream(int fd, SSL* session, std::chrono::milliseconds io_timeout) noexcept;

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

    // Waits until the next request may be read: false when the connection stays idle this long.
    bool wait_for_request(std::chrono::milliseconds idle_timeout) const;

    // Ends the connection at once, without an answer: the peer sees the end of the stream,
    // and nothing more is read or written here.
    void abort() noexcept;
    bool aborted() const noexcept { return aborted_; }

    // Leave the Content-Type line out of the next response head (httplib always adds one).
    void omit_content_type_once() noexcept { omit_content_type_ = true; }

    // After the next response head, pass only this many body bytes, then abort the connection.
    void cut_body_after(std::size_t bytes) noexcept { body_cut_ = bytes; }

    // Fills a piece of a generated body that begins at the given offset.
    using body_filler = std::function<void(std::size_t offset, std::span<char> piece)>;
    // Sends the next response with this body in place of httplib's (which must be empty): made a
    // piece at a time as it is written, with its Content-Length, or chunked without one.
    void generate_body_once(std::size_t size, bool chunked, body_filler fill) {
        generated_ = generated_body{size, chunked, std::move(fill)};
    }

private:
    bool has_buffered_input() const;
    bool poll_for(short events, std::chrono::milliseconds timeout) const;
    ssize_t fill_buffer();
    bool write_all(const char* ptr, std::size_t size);

    int fd_;
    SSL* session_;
    std::chrono::milliseconds io_timeout_;
    std::array<char, 4096> buffer_{};
    std::size_t begin_{0};
    std::size_t end_{0};
    std::atomic<bool> aborted_{false};
    bool omit_content_type_{false};
    std::optional<std::size_t> body_cut_{};
    std::optional<std::size_t> body_budget_{};  // set once the head of a cut response is out

    struct generated_body {
        std::size_t size;
        bool chunked;
        body_filler fill;
    };
    bool write_generated(const generated_body& body);
    std::optional<generated_body> generated_{};
};

}  // namespace tarvolin::monitoring_modules::fake_redfish
