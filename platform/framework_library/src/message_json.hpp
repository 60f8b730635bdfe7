#pragma once

#include <libi18n/i18n_msg.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace tarvolin::monitoring_modules::libzorihelper::messaging::detail {

// Members keep the order in which a message sets them, "type" first.
using json = nlohmann::ordered_json;

// One line of JSON; bytes that are not UTF-8 (texts from a server) become U+FFFD.
std::string dump(const json& value);

// Appends the text as a JSON string, exactly as dump writes it, for messages written directly.
void append_string(std::string& out, const std::string& text);
// Appends message_json(message) as dump writes it.
void append_message(std::string& out, const libi18n::i18n_msg& message);

// Writes one JSON object as dump writes it, member by member, without building a JSON value: a
// value of the library allocates once more when it dies, and messages are written also where
// memory has run out.
class object_writer final {
public:
    explicit object_writer(std::string& out) : out(out) { out += '{'; }
    object_writer(const object_writer&) = delete;
    object_writer& operator=(const object_writer&) = delete;

    object_writer& text(std::string_view name, const std::string& value);
    object_writer& integer(std::string_view name, std::int64_t value);
    object_writer& flag(std::string_view name, bool value);
    object_writer& decimal(std::string_view name, double value);
    object_writer& message(std::string_view name, const libi18n::i18n_msg& value);
    // Writes the member's name; the caller appends its value to the text returned.
    std::string& member(std::string_view name);
    void close() { out += '}'; }

private:
    std::string& out;
    bool first = true;
};

// The message an error result carries for an exception that is not a catalog exception.
libi18n::i18n_msg error_message(const std::exception& error);

}  // namespace tarvolin::monitoring_modules::libzorihelper::messaging::detail
