#pragma once

#include <libi18n/i18n_exception.hpp>
#include <libi18n/i18n_msg.hpp>
#include <libzorihelper/scan_response_codes.hpp>
#include <libzorihelper/serializable_interface.hpp>

#include <exception>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvolin::monitoring_modules::libzorihelper::responses {

// One object a meta-scan found: its display text and the settings a sensor for it takes.
struct meta_scan_entry {
    libi18n::i18n_msg display;
    std::map<std::string, std::string> settings;
};

// The answer to one meta-scan request.
class meta_scan_result final : public messaging::serializable_interface {
public:
    // A successful result without entries: message "OK", response code 0.
    meta_scan_result(int sensor_id, unsigned request_id);
    // Error results carrying the exception's message, as for sensor_scan_result.
    meta_scan_result(int sensor_id, unsigned request_id, const libi18n::i18n_exception& error);
    meta_scan_result(int sensor_id, unsigned request_id, const std::exception& error);

    meta_scan_result& response(const scan_response_codes& code);
    // Appends a copy; entries keep the order of the calls.
    meta_scan_result& add_entry(const libi18n::i18n_msg& display,
                                const std::unordered_map<std::string, std::string>& settings);

    int sensor_id() const noexcept { return id; }
    unsigned request_id() const noexcept { return request; }
    const std::vector<meta_scan_entry>& entries() const noexcept { return found; }
    scan_response_codes response_code() const noexcept { return code; }
    const libi18n::i18n_msg& response_message() const noexcept { return message; }

    std::string serialize() const override;

private:
    int id;
    unsigned request;
    std::vector<meta_scan_entry> found;
    scan_response_codes code = scan_response_codes::ok;
    libi18n::i18n_msg message;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::responses
