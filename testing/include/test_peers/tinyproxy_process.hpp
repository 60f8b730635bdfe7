#pragma once

#include <test_peers/temp_dir.hpp>

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvolin::monitoring_modules::test_peers {

struct tinyproxy_options {
    std::optional<std::pair<std::string, std::string>> basic_auth;  // user and password
    std::vector<std::uint16_t> connect_ports;  // ports CONNECT may reach; none: every port
};

// tinyproxy as a real HTTP proxy: a child process in the foreground on a free port of
// 127.0.0.1 with a configuration generated in a temporary directory, stopped by its pid.
class tinyproxy_process final {
public:
    static constexpr const char* PROGRAM = "/usr/bin/tinyproxy";
    static bool available();

    explicit tinyproxy_process(const tinyproxy_options& options);
    ~tinyproxy_process();
    tinyproxy_process(const tinyproxy_process&) = delete;
    tinyproxy_process& operator=(const tinyproxy_process&) = delete;

    std::uint16_t port() const { return bound_port; }
    // The proxy's log: one line per connection and request.
    std::string log() const;

private:
    temp_dir dir;
    std::uint16_t bound_port = 0;
    pid_t pid = -1;
};

}  // namespace tarvolin::monitoring_modules::test_peers
