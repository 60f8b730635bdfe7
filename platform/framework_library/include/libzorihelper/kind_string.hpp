#pragma once

#include <cstdint>
#include <string>

// The string setting kind.
namespace tarvolin::monitoring_modules::libzorihelper::settings::kind_string {

struct validation_rules {
    // The longest accepted text in bytes; 0 accepts any length.
    std::int32_t max_length = 0;
};

// The text unchanged, or utils::exceptions::string_too_long.
std::string parse_and_validate(const std::string& text, validation_rules rules);

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings::kind_string
