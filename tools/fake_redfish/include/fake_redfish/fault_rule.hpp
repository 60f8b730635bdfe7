#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace tarvolin::monitoring_modules::fake_redfish {

// How the server misbehaves for one path. The rule is laid over the normal answer: a field left
// empty keeps what the tree would have given. Credentials are checked before any rule applies.
struct fault_rule {
    std::optional<int> status{};  // replaces the status; a non-2xx status without body gets an error document
    std::optional<std::string> content_type{};  // replaces "application/json"
    bool omit_content_type{false};              // send no Content-Type header at all
    std::optional<std::string> body{};          // replaces the body
    std::chrono::milliseconds delay{0};         // wait before answering (cut short when the server stops)
    bool close_connection{false};               // after the delay, close the connection without any answer
    // Send the head (with the full Content-Length) and only this many bytes of a longer body, then
    // close the connection: a transfer cut off mid-body. A body this long or shorter goes whole.
    std::optional<std::size_t> close_after_body_bytes{};
    unsigned times{0};  // the rule applies to this many requests, then lapses; 0: to all
    // Replace the body by a JSON object of exactly this many bytes ({"Filler":"xx...x"}, or blanks
    // when shorter than that), made as it is sent, so that a huge body costs the server no memory;
    // with its Content-Length, or chunked without one.
    std::optional<std::size_t> generated_body_bytes{};
    bool chunked{false};
};

}  // namespace tarvolin::monitoring_modules::fake_redfish
