#include "message_json.hpp"

#include <libzorihelper/meta_scan_result.hpp>
#include <libzorihelper/sensor_scan_result.hpp>

#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::responses {

meta_scan_result::meta_scan_result(int sensor_id, unsigned request_id)
    : id(sensor_id), request(request_id), message(RESPONSE_MESSAGE_OK) {}

meta_scan_result::meta_scan_result(int sensor_id, unsigned request_id, const libi18n::i18n_exception& error)
    : id(sensor_id), request(request_id), message(error.i18n_what()) {}

meta_scan_result::meta_scan_result(int sensor_id, unsigned request_id, const std::exception& error)
    : id(sensor_id), request(request_id), message(messaging::detail::error_message(error)) {}

meta_scan_result& meta_scan_result::response(const scan_response_codes& response_code) {
    code = response_code;
    return *this;
}

meta_scan_result& meta_scan_result::add_entry(const libi18n::i18n_msg& display,
                                              const std::unordered_map<std::string, std::string>& settings) {
    found.push_back({display, {settings.begin(), settings.end()}});
    return *this;
}

std::string meta_scan_result::serialize() const {
    auto entries_json = messaging::detail::json::array();
    for (const auto& entry : found) {
        messaging::detail::json settings_json = messaging::detail::json::object();
        for (const auto& [key, value] : entry.settings) {
            settings_json[key] = value;
        }
        entries_json.push_back(
            {{"display", messaging::detail::message_json(entry.display)}, {"settings", std::move(settings_json)}});
    }
    return messaging::detail::dump({{"type", "meta_scan_result"},
                                    {"sensor_id", id},
                                    {"request_id", request},
                                    {"response_code", static_cast<std::int32_t>(code)},
                                    {"message", messaging::detail::message_json(message)},
                                    {"entries", std::move(entries_json)}});
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::responses
