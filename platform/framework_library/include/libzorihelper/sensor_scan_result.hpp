#pragma once

#include <libi18n/i18n_exception.hpp>
#include <libi18n/i18n_msg.hpp>
#include <libzorihelper/channel_map.hpp>
#include <libzorihelper/scan_response_codes.hpp>
#include <libzorihelper/serializable_interface.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::libzorihelper::responses {

// The untranslated "OK" with which every successful scan starts its result. Inline, so that it is
// built before any constant of a unit that includes this header.
inline const libi18n::i18n_msg RESPONSE_MESSAGE_OK = libi18n::i18n_msg::create_untranslated("OK");

struct channel_value {
    int channel_id;
    std::int64_t value;

    bool operator==(const channel_value&) const = default;
};

// The answer to one sensor scan. Setters return the result itself so that calls chain.
class sensor_scan_result final : public messaging::serializable_interface {
public:
    // A result that takes channel values of the sensor's channels; message "OK", codes 0.
    sensor_scan_result(int sensor_id, std::shared_ptr<settings::channel_map> channels);
    // Error results carrying the exception's message: a catalog exception's own, any other
    // exception's what() inside the catalog's generic error.
    sensor_scan_result(int sensor_id, const libi18n::i18n_exception& error);
    sensor_scan_result(int sensor_id, const std::exception& error);

    sensor_scan_result& set_response_message(const libi18n::i18n_msg& message);
    sensor_scan_result& set_response_code(scan_response_codes code);
    sensor_scan_result& set_error_code(std::int32_t code);
    // The value of a channel that the host knows or the sensor registered, else
    // channel_not_defined. A second value for a channel replaces the first in its place.
    sensor_scan_result& set_value(int channel_id, long long value);

    int sensor_id() const noexcept { return id; }
    const libi18n::i18n_msg& response_message() const noexcept { return message; }
    scan_response_codes response_code() const noexcept { return code; }
    std::int32_t error_code() const noexcept { return error; }
    const std::vector<channel_value>& values() const noexcept { return channel_values; }
    const std::shared_ptr<settings::channel_map>& channels() const noexcept { return channel_definitions; }

    std::string serialize() const override;

private:
    std::vector<channel_value> channel_values;  // call order
    int id;
    libi18n::i18n_msg message;
    std::int32_t error = 0;
    std::shared_ptr<settings::channel_map> channel_definitions;
    scan_response_codes code = scan_response_codes::ok;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::responses
