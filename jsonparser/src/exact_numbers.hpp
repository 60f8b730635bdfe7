#pragma once

#include <nlohmann/json.hpp>

#include <compare>
#include <string_view>

// JSON numbers by their exact value, for those that a double does not hold.
namespace tarvolin::monitoring_modules::libjsonparser {

// A JSON number token (RFC 8259) too large for a double: nlohmann reads it as infinity and
// refuses it. One too small (an underflow) reads as 0 and is not beyond the range.
bool beyond_double_range(std::string_view number) noexcept;

// Two JSON number tokens in the order of their exact values: "1e400" < "2E+400" and "-0" equals
// "0.0e7". Exponents may be of any length.
std::strong_ordering compare_number_texts(std::string_view a, std::string_view b);

// Two numbers (integers, doubles, big numbers) in the order of their exact values; unordered when
// one is NaN, and an infinity beyond every other number.
std::partial_ordering compare_exactly(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace tarvolin::monitoring_modules::libjsonparser
