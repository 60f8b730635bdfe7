#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// UTF-8 as the JSONPath code needs it: queries and patterns are sequences of Unicode scalar
// values, so overlong forms, surrogates and values above U+10FFFF are refused.
namespace tarvolin::monitoring_modules::libjsonparser::utf8 {

struct decoded {
    char32_t code_point;
    std::size_t length;
};

// The scalar value that starts at the position; empty for an invalid or cut sequence.
std::optional<decoded> decode(std::string_view text, std::size_t position) noexcept;

// The position of the first byte that does not start a valid sequence, or npos.
std::size_t find_invalid(std::string_view text) noexcept;

void append(std::string& out, char32_t code_point);

// The number of scalar values of a valid UTF-8 text.
std::size_t count_code_points(std::string_view text) noexcept;

}  // namespace tarvolin::monitoring_modules::libjsonparser::utf8
