#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvolin::monitoring_modules::libjsonparser {

// Leading white space, an optional sign, decimal digits; the rest of the text is ignored.
// Empty when no digit follows or the value leaves the signed 64-bit range.
std::optional<int64_t> read_integer_prefix(std::string_view text) noexcept;

// Leading white space, then the longest decimal floating-point prefix; the rest is ignored.
// Empty for "nan", "inf", hexadecimal numbers, and values that overflow or underflow a double.
std::optional<double> read_floating_prefix(std::string_view text) noexcept;

}  // namespace tarvolin::monitoring_modules::libjsonparser
