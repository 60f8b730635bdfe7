#pragma once

#include <libi18n/i18n_msg.hpp>

#include <nlohmann/json.hpp>

#include <exception>
#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::messaging::detail {

// Members keep the order in which a message sets them, "type" first.
using json = nlohmann::ordered_json;

// {"transport": transport form, "text": English text}.
json message_json(const libi18n::i18n_msg& message);

// One line of JSON; bytes that are not UTF-8 (texts from a server) become U+FFFD.
std::string dump(const json& value);

// Appends the text as a JSON string, exactly as dump writes it, for messages written directly.
void append_string(std::string& out, const std::string& text);
// Appends message_json(message) as dump writes it.
void append_message(std::string& out, const libi18n::i18n_msg& message);

// The message an error result carries for an exception that is not a catalog exception.
libi18n::i18n_msg error_message(const std::exception& error);

}  // namespace tarvolin::monitoring_modules::libzorihelper::messaging::detail
