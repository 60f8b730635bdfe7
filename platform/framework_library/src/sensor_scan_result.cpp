#include "message_json.hpp"

#include <libzorihelper/library_exceptions.hpp>
#include <libzorihelper/sensor_scan_result.hpp>

#include <algorithm>
#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::responses {

sensor_scan_result::sensor_scan_result(int sensor_id, std::shared_ptr<settings::channel_map> channels)
    : id(sensor_id), message(RESPONSE_MESSAGE_OK), channel_definitions(std::move(channels)) {}

// Neither error constructor takes a channel map or sets a code; the codes keep their initial
// values until the setters are called.
sensor_scan_result::sensor_scan_result(int sensor_id, const libi18n::i18n_exception& error)
    : id(sensor_id), message(error.i18n_what()) {}

sensor_scan_result::sensor_scan_result(int sensor_id, const std::exception& error)
    : id(sensor_id), message(messaging::detail::error_message(error)) {}

sensor_scan_result& sensor_scan_result::set_response_message(const libi18n::i18n_msg& response_message) {
    message = response_message;
    return *this;
}

sensor_scan_result& sensor_scan_result::set_response_code(scan_response_codes response_code) {
    code = response_code;
    return *this;
}

sensor_scan_result& sensor_scan_result::set_error_code(std::int32_t error_code) {
    error = error_code;
    return *this;
}

// Without a channel map every channel is refused, and a refusal leaves the stored values as they
// were. Setting a channel again overwrites its value in place: 4=10, 7=20, 4=30 gives 4=30, 7=20.
sensor_scan_result& sensor_scan_result::set_value(int channel_id, long long value) {
    const bool defined = channel_definitions && (channel_definitions->is_definition_registered(channel_id) ||
                                                 channel_definitions->is_known_to_runtime(channel_id));
    if (!defined) {
        throw utils::exceptions::channel_not_defined(std::to_string(channel_id));
    }
    const auto same_channel = [channel_id](const channel_value& entry) { return entry.channel_id == channel_id; };
    const auto found = std::find_if(channel_values.begin(), channel_values.end(), same_channel);
    if (found != channel_values.end()) {
        found->value = value;
    } else {
        channel_values.push_back({channel_id, value});
    }
    return *this;
}

std::string sensor_scan_result::serialize() const {
    std::string out;
    messaging::detail::object_writer result(out);
    result.text("type", "sensor_scan_result")
        .integer("sensor_id", id)
        .integer("response_code", static_cast<std::int32_t>(code))
        .integer("error_code", error)
        .message("message", message)
        .member("values") += '[';
    for (std::size_t i = 0; i < channel_values.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        messaging::detail::object_writer(out)
            .integer("id", channel_values[i].channel_id)
            .integer("value", channel_values[i].value)
            .close();
    }
    out += ']';
    result.close();
    return out;
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::responses
