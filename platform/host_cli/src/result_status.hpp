#pragma once

#include "json_members.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace tarvolin::monitoring_modules::host_cli {

// Whether a message is a meta-scan or scan result that reports an error: a response code other
// than 0 (ok), or for a scan an error code other than 0. A code that is missing or not an integer
// counts as an error, as the summary shows it as -1. A scan whose message names a component at
// fault with response code 0 is a reading the server gave, not an error.
inline bool carries_error(const nlohmann::json& message) {
    const std::string type = string_of(message, "type");
    if (type == "meta_scan_result") {
        return number_of(message, "response_code") != 0;
    }
    if (type == "sensor_scan_result") {
        return number_of(message, "response_code") != 0 || number_of(message, "error_code") != 0;
    }
    return false;
}

}  // namespace tarvolin::monitoring_modules::host_cli
