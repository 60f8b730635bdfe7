/*
 * Reads a number from the start of a text and ignores what follows it, without depending on the
 * locale. Both readers first strip what from_chars does not accept, then let it find the end of
 * the number. Failure is an empty optional, never an exception.
 */
#include "number_text.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tarvolin::monitoring_modules::libjsonparser {

namespace {

bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The text after leading white space and a "+" (from_chars takes only "-").
std::string_view number_start(std::string_view text) noexcept {
    // For " +5x" the result is "5x"; a leading minus stays, because from_chars reads it itself.
    std::size_t at = 0;
    while (at < text.size() && is_space(text[at])) {
        ++at;
    }
    if (at < text.size() && text[at] == '+') {
        ++at;
        // "+-1" is no number
        if (at < text.size() && text[at] == '-') {
            // The empty view makes both readers fail. Without this test, dropping the plus would
            // let "+-1" read as -1.
            return {};
        }
    }
    return text.substr(at);
}

}  // namespace

std::optional<int64_t> read_integer_prefix(std::string_view text) noexcept {
    const std::string_view number = number_start(text);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Covers both a missing digit and a value out of range. The end pointer goes unused, which is
    // why "12abc" gives 12 and "0x1A" gives 0.
    if (error != std::errc{}) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> read_floating_prefix(std::string_view text) noexcept {
    const std::string_view number = number_start(text);
    // The sign is set aside only for the checks below; the conversion itself still reads it from
    // number.
    const std::string_view unsigned_part =
        !number.empty() && number.front() == '-' ? number.substr(1) : number;
    // from_chars would take "inf" and "nan"; strtod would take hexadecimal numbers too.
    const bool starts_decimal =
        !unsigned_part.empty() &&
        (is_digit(unsigned_part[0]) ||
         (unsigned_part[0] == '.' && unsigned_part.size() > 1 && is_digit(unsigned_part[1])));
    // Needed because "0x1p3" starts with a digit and would otherwise read as 0.
    const bool hexadecimal = unsigned_part.size() > 1 && unsigned_part[0] == '0' &&
                             (unsigned_part[1] == 'x' || unsigned_part[1] == 'X');
    if (!starts_decimal || hexadecimal) {
        return std::nullopt;
    }
    double value = 0;
    // An incomplete exponent is left out of the prefix, so "1e" gives 1.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A subnormal result is an underflow for std::stod as well.
    if (error != std::errc{} || !std::isfinite(value) || std::fpclassify(value) == FP_SUBNORMAL) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tarvolin::monitoring_modules::libjsonparser
