#pragma once

#include <cstdint>
#include <string>

// The secure-string setting kind. Its errors never contain the secret.
namespace tarvolin::monitoring_modules::libzorihelper::settings::kind_securestring {

struct validation_rules {
    // The longest accepted text in bytes; 0 accepts any length.
    std::int32_t max_length = 0;
    // The whole text must match. ".*" and the empty pattern accept every text, line breaks and
    // texts of any size included, without running a regular-expression engine; any other pattern
    // is an ECMAScript expression in which "." does not match a line break.
    std::string pattern;
};

// The text unchanged, or string_too_long, regex_pattern_invalid or regex_pattern_mismatch.
std::string parse_and_validate(const std::string& text, const validation_rules& rules);

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings::kind_securestring
