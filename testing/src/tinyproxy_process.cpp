/*
 * Writes a configuration for tinyproxy, starts it on a loopback port and stops it again in the
 * destructor. The constructor returns only once the port accepts a connection, so a finished
 * object can be used at once. Configuration, log and output files share one directory, and the
 * texts of the last two go into the exception when the start fails.
 */
#include "loopback.hpp"
#include "run_program.hpp"

#include <test_peers/fault_peer.hpp>
#include <test_peers/tinyproxy_process.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tarvolin::monitoring_modules::test_peers {

namespace {

// Probes by connecting and closing at once, so tinyproxy sees an empty connection for the probe
// that succeeds.
bool accepts_connections(std::uint16_t port) {
    const int fd = detail::connect_to_loopback(port);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

std::string read_file(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

}  // namespace

bool tinyproxy_process::available() {
    return ::access(PROGRAM, X_OK) == 0;
}

tinyproxy_process::tinyproxy_process(const tinyproxy_options& options) : bound_port(unused_port()) {
    // Run as root, tinyproxy warns that no User is set and keeps the current user; a User line
    // would make it drop to an account that may not write the temporary directory.
    std::ofstream config(dir.file("tinyproxy.conf"));
    config << "Port " << bound_port << "\n"
           << "Listen 127.0.0.1\n"
           << "Timeout 30\n"
           << "Syslog Off\n"
           << "LogFile \"" << dir.file("tinyproxy.log") << "\"\n"
           << "LogLevel Connect\n"
           << "MaxClients 32\n";
    // With no ports listed no ConnectPort line is written, and tinyproxy then lets CONNECT reach
    // any port.
    for (const auto port : options.connect_ports) {
        config << "ConnectPort " << port << "\n";
    }
    if (options.basic_auth) {
        config << "BasicAuth " << options.basic_auth->first << " " << options.basic_auth->second << "\n";
    }
    // Closing flushes the text to the file before tinyproxy reads it.
    config.close();

    pid = detail::start_program(PROGRAM, {"-d", "-c", dir.file("tinyproxy.conf")}, dir.file("output.log"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!accepts_connections(bound_port)) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid || std::chrono::steady_clock::now() > deadline) {
            // The destructor does not run when a constructor throws, so a child still alive at the
            // deadline is killed and reaped here.
            if (::kill(pid, SIGKILL) == 0) {
                detail::wait_for(pid);
            }
            throw std::runtime_error("tinyproxy did not start: " + read_file(dir.file("output.log")) + log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

tinyproxy_process::~tinyproxy_process() {
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // A result of 0 means the child still runs; once it has ended, this same call reaps it.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            detail::wait_for(pid);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string tinyproxy_process::log() const {
    return read_file(dir.file("tinyproxy.log"));
}

}  // namespace tarvolin::monitoring_modules::test_peers
