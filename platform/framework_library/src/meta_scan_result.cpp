#include "message_json.hpp"

#include <libstringutils/json_text.hpp>
#include <libzorihelper/meta_scan_result.hpp>
#include <libzorihelper/sensor_scan_result.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::responses {

namespace {

// What serialize writes of the entries, and the room its string writer may ask for beyond the end
// of a text (half the longest): written into room made at once, the message never grows. A result
// may be as large as what its call may hold, and a string that grows by doubling takes up to three
// times its size while it moves.
std::size_t entries_room(const std::vector<meta_scan_entry>& entries) {
    using libstringutils::json_string_size;
    constexpr std::size_t entry_frame = sizeof(R"({"display":{"transport":,"text":},"settings":{}})") - 1;
    // The commas between entries.
    std::size_t room = entries.empty() ? 0 : entries.size() - 1;
    std::size_t longest = 0;
    for (const auto& entry : entries) {
        room += entry_frame + json_string_size(entry.display.transport_form) +
                json_string_size(entry.display.english_text);
        longest = std::max({longest, entry.display.transport_form.size(), entry.display.english_text.size()});
        for (const auto& [key, value] : entry.settings) {
            // The colon, and the comma before it.
            room += 2 + json_string_size(key) + json_string_size(value);
            longest = std::max({longest, key.size(), value.size()});
        }
        room -= entry.settings.empty() ? 0 : 1;
    }
    return room + longest / 2 + 16;
}

}  // namespace

meta_scan_result::meta_scan_result(int sensor_id, unsigned request_id)
    : id(sensor_id), request(request_id), message(RESPONSE_MESSAGE_OK) {}

meta_scan_result::meta_scan_result(int sensor_id, unsigned request_id, const libi18n::i18n_exception& error)
    : id(sensor_id), request(request_id), message(error.i18n_what()) {}

// The argument's static type picks this overload, so an error handed over as plain std::exception
// gets the generic catalog message around its what().
meta_scan_result::meta_scan_result(int sensor_id, unsigned request_id, const std::exception& error)
    : id(sensor_id), request(request_id), message(messaging::detail::error_message(error)) {}

meta_scan_result& meta_scan_result::response(const scan_response_codes& response_code) {
    code = response_code;
    return *this;
}

meta_scan_result& meta_scan_result::add_entry(const libi18n::i18n_msg& display,
                                              const std::unordered_map<std::string, std::string>& settings) {
    // Entries keep call order, and equal ones are not merged. Display and settings are copied, so
    // the caller may reuse its map.
    found.push_back({display, {settings.begin(), settings.end()}});
    return *this;
}

// Written directly in dump's form, members in the order type, sensor_id, request_id,
// response_code, message, entries; settings keys sorted. A meta-scan may list many entries, and
// building a JSON value first costs more than writing it.
std::string meta_scan_result::serialize() const {
    std::string out = R"({"type":"meta_scan_result","sensor_id":)" + std::to_string(id) + R"(,"request_id":)" +
                      std::to_string(request) + R"(,"response_code":)" +
                      std::to_string(static_cast<std::int32_t>(code)) + R"(,"message":)";
    if (!found.empty()) {
        out.reserve(out.size() + 64 + libstringutils::json_string_size(message.transport_form) +
                    libstringutils::json_string_size(message.english_text) + entries_room(found));
    }
    messaging::detail::append_message(out, message);
    out += R"(,"entries":[)";
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += R"({"display":)";
        messaging::detail::append_message(out, found[i].display);
        out += R"(,"settings":{)";
        bool first = true;
        for (const auto& [key, value] : found[i].settings) {
            if (!first) {
                out += ',';
            }
            first = false;
            messaging::detail::append_string(out, key);
            out += ':';
            messaging::detail::append_string(out, value);
        }
        out += "}}";
    }
    out += "]}";
    return out;
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::responses
