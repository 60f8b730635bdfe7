/*
 * Builds the answer to one meta-scan request and writes it as JSON. A successful result starts
 * with the "OK" message and collects entries through chained add_entry calls, while the error
 * constructors take their message from the exception. The request id goes back with the answer
 * beside the sensor id.
 */
#include "message_json.hpp"

#include <libzorihelper/meta_scan_result.hpp>
#include <libzorihelper/sensor_scan_result.hpp>

#include <cstdint>
#include <string>
#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::responses {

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
    // Integers need no escaping and are appended as they are; the strings below must go through
    // the append helpers.
    std::string out = R"({"type":"meta_scan_result","sensor_id":)" + std::to_string(id) + R"(,"request_id":)" +
                      std::to_string(request) + R"(,"response_code":)" +
                      std::to_string(static_cast<std::int32_t>(code)) + R"(,"message":)";
    messaging::detail::append_message(out, message);
    out += R"(,"entries":[)";
    // The comma goes before every entry but the first, so a result without entries ends in
    // "entries":[]}.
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
        // Closes the settings object, then the entry: a single setting a with value 1 ends as
        // "settings":{"a":"1"}}.
        out += "}}";
    }
    out += "]}";
    return out;
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::responses
