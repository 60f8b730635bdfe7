#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace tarvolin::monitoring_modules::fake_redfish {

// How the server misbehaves for one path. The rule is laid over the normal answer: a field left
// empty keeps what the tree would have given. Credentials are checked before any rule applies.
struct fault_rule {
    std::optional<int> status{};              // replaces the status; a non-2xx status without body gets an error document
    std::optional<std::string> content_type{}; // replaces "application/json"
    bool omit_content_type{false};          // send no Content-Type header at all
    std::optional<std::string> body{};        // replaces the body
    std::chrono::milliseconds delay{0};     // wait before answering (cut short when the server stops)
    bool close_connection{false};           // after the delay, close the connection without any answer
    unsigned times{0};                      // the rule applies to this many requests, then lapses; 0: to all
};

} // namespace tarvolin::monitoring_modules::fake_redfish
