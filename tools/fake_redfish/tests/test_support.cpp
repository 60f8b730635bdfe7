/*
 * Builds what the fake server's tests have in common: scratch folders and files, server options,
 * an HTTP client, and raw sockets for requests that must reach the server byte for byte. One pair
 * of credentials ties these together, since options_for gives it to the server while client_for
 * and raw_get send it. A raw test passes the text from raw_get to raw_exchange, which connects
 * through connect_to_loopback and returns the whole answer, status line included.
 */
#include "test_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tarvolin::monitoring_modules::fake_redfish::test_support {

namespace fs = std::filesystem;

const basic_credentials test_credentials{"monitor", "not-a-real-secret"};

temporary_folder::temporary_folder() {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // that ends in them, and path_ is taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "fake_redfish_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

temporary_folder::~temporary_folder() {
    // Passing an error_code keeps a failed removal from throwing out of the destructor, which
    // would end the whole test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void write_file(const fs::path& file, std::string_view content) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    // A failed open also leaves the stream in a failed state, so this one check covers it as well.
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

fs::path small_tree() {
    return fs::path(MODULE_SOURCE_DIR) / "testing" / "trees" / "small";
}

fs::path shared_mockup(const std::string& name) {
    return fs::path(MODULE_MOCKUP_DIR) / name;
}

server_options options_for(const fs::path& tree) {
    server_options options;
    options.tree = tree;
    options.credentials = test_credentials;
    return options;
}

std::unique_ptr<httplib::Client> client_for(const fake_redfish_server& server) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
    client->set_basic_auth(test_credentials.user.c_str(), test_credentials.password.c_str());
    client->set_connection_timeout(2);
    client->set_read_timeout(5);
    return client;
}

int connect_to_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string raw_exchange(std::uint16_t port, const std::string& request, std::chrono::milliseconds timeout) {
    const int fd = connect_to_loopback(port);
    if (fd < 0) {
        throw std::runtime_error("cannot connect");
    }
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string received;
    // The end time is fixed once and each poll gets only what is left, so a server that trickles
    // bytes cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        // The time left is tested first because a negative timeout would make poll wait without
        // limit.
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[4096];
        const auto count = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the server closed its side and a negative count is an error; either way the
        // caller gets what arrived so far.
        if (count <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return received;
}

std::string raw_get(const std::string& target) {
    const std::string pair = test_credentials.user + ":" + test_credentials.password;
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
    // terminating NUL. The 25 bytes of the pair make 9 groups, so 37 bytes are reserved and the
    // resize to the returned length leaves 36.
    std::string token(4 * ((pair.size() + 2) / 3) + 1, '\0');
    token.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(token.data()),
                                                          reinterpret_cast<const unsigned char*>(pair.data()),
                                                          static_cast<int>(pair.size()))));
    // The target goes in unescaped. "Connection: close" asks the server to hang up after
    // answering, which lets raw_exchange finish before its timeout.
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic " + token +
           "\r\nConnection: close\r\n\r\n";
}

}  // namespace tarvolin::monitoring_modules::fake_redfish::test_support
