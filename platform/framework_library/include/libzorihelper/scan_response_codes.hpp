#pragma once

#include <cstdint>

namespace tarvolin::monitoring_modules::libzorihelper::responses {

// The response code of a scan or meta-scan result; it travels as its number.
enum class scan_response_codes : std::int32_t {
    ok = 0,
    scan_error = 3,      // a sensor scan that failed with an exception
    metascan_error = 5,  // a meta-scan that failed with an exception
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::responses
