#pragma once

#include <fake_redfish/fake_redfish_server.hpp>

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tarvolin::monitoring_modules::fake_redfish::test_support {

// A fresh folder under the temporary directory, removed with its content.
class temporary_folder final {
public:
    temporary_folder();
    ~temporary_folder();
    temporary_folder(const temporary_folder&) = delete;
    temporary_folder& operator=(const temporary_folder&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

// Writes a file, creating its folders.
void write_file(const std::filesystem::path& file, std::string_view content);

std::filesystem::path small_tree();
std::filesystem::path shared_mockup(const std::string& name);

extern const basic_credentials test_credentials;

// Options for a tree, with the test credentials.
server_options options_for(const std::filesystem::path& tree);

// An HTTP client for the server, sending the test credentials.
std::unique_ptr<httplib::Client> client_for(const fake_redfish_server& server);

// A connected socket to 127.0.0.1:port, -1 when the connection is refused.
int connect_to_loopback(std::uint16_t port);

// Sends the bytes as they are and returns everything the server sent until it closed the
// connection or the time ran out.
std::string raw_exchange(std::uint16_t port, const std::string& request,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

// "GET <target> HTTP/1.1" with the test credentials and "Connection: close".
std::string raw_get(const std::string& target);

}  // namespace tarvolin::monitoring_modules::fake_redfish::test_support
