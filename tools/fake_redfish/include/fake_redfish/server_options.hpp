#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <fake_redfish/request_record.hpp>
#include <fake_redfish/tree_form.hpp>

namespace tarvolin::monitoring_modules::fake_redfish {

struct basic_credentials {
    std::string user{};
    std::string password{};
};

struct tls_files {
    std::filesystem::path certificate{};  // PEM, may hold the chain
    std::filesystem::path private_key{};  // PEM, unencrypted
};

// How an echoing server writes the texts it quotes into its JSON answers. A writer may escape any
// character: each of these is a form that real JSON writers use.
enum class echo_escaping {
    minimal,      // only what JSON requires: quote, backslash and control characters
    ascii_lower,  // also every character beyond ASCII as \uxxxx (a surrogate pair beyond U+FFFF),
                  // "<", ">", "&" and "'" as \u00xx and "/" as "\/"; lower-case hex
    ascii_upper,  // the same with upper-case hex
    mixed,        // each character in turn as itself, its short escape, \uxxxx and \uXXXX
};

struct server_options {
    std::filesystem::path tree{};
    tree_form form{tree_form::automatic};
    std::uint16_t port{0};  // 0: a free port chosen by the system
    // Every request must carry these with HTTP Basic authentication; without them the server is open.
    std::optional<basic_credentials> credentials{};
    std::optional<tls_files> tls{};
    // Every JSON object answered (resources, error documents, the 401 of refused credentials)
    // gets a member "EchoedRequest" quoting the request: its head as it came, the user and
    // password of its Basic credentials, and their token URL-safe without padding, as gateways
    // do that echo requests for debugging.
    bool echo_requests{false};
    echo_escaping echo_escapes{echo_escaping::minimal};
    // How long an idle kept-alive connection stays open (stop() does not wait for it).
    std::chrono::seconds keep_alive_timeout{5};
    // Called once per request when its answer is decided (status 0: closed unanswered), from the
    // connection's thread.
    std::function<void(const request_record&)> on_request{};
};

}  // namespace tarvolin::monitoring_modules::fake_redfish
