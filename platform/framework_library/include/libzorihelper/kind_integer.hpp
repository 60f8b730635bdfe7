#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The integer setting kind.
namespace tarvolin::monitoring_modules::libzorihelper::settings::kind_integer {

struct validation_rules {
    std::optional<std::int64_t> minimum;
    std::optional<std::int64_t> maximum;
};

// The empty text is a setting without a value: an empty optional. Any other text must be a
// whole decimal number, an optional "-" and digits only (no blanks, no "+", within 64 bits),
// else utils::exceptions::setting_invalid; a number outside the limits that are set raises
// setting_invalid_less_min or setting_invalid_bigger_max.
std::optional<std::int64_t> parse_and_validate(const std::string& text, validation_rules rules);

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings::kind_integer
