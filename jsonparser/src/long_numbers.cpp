#include "long_numbers.hpp"

#include "exact_numbers.hpp"

#include <string_view>

namespace tarvolin::monitoring_modules::libjsonparser {

namespace {

// Integers of fewer digits stay below the largest double (about 1.8e308) and read as big integers
// on the first reading.
constexpr std::size_t min_overflowing_digits = 309;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t skip_digits(const std::string& text, std::size_t at) {
    while (at < text.size() && is_digit(text[at])) {
        ++at;
    }
    return at;
}

// Past the closing quote of the string whose opening quote is at `at`.
std::size_t string_end(const std::string& text, std::size_t at) {
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\') {
            ++at;
        } else if (text[at] == '"') {
            return at + 1;
        }
    }
    return text.size();
}

}  // namespace

masked_numbers mask_long_numbers(const std::string& text) {
    masked_numbers masked{text, {}};
    std::size_t numbers = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            at = string_end(text, at);
            continue;
        }
        if (c != '-' && !is_digit(c)) {
            ++at;
            continue;
        }
        // A number token as nlohmann's lexer cuts it: a 0 is a whole integer part.
        const std::size_t start = at;
        const std::size_t digits_begin = c == '-' ? at + 1 : at;
        at = digits_begin < text.size() && text[digits_begin] == '0' ? digits_begin + 1
                                                                     : skip_digits(text, digits_begin);
        const std::size_t digits = at - digits_begin;
        // A malformed token ends the reading, and a mask must not make it a number.
        bool well_formed = digits != 0;
        bool fraction = false;
        bool exponent = false;
        if (at < text.size() && text[at] == '.') {
            fraction = true;
            const std::size_t fraction_begin = at + 1;
            at = skip_digits(text, fraction_begin);
            well_formed = well_formed && at != fraction_begin;
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            exponent = true;
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
                ++at;
            }
            const std::size_t exponent_begin = at;
            at = skip_digits(text, exponent_begin);
            well_formed = well_formed && at != exponent_begin;
        }
        const bool integral = !fraction && !exponent;
        const bool masks = integral
                               ? digits >= min_overflowing_digits
                               : well_formed && beyond_double_range(std::string_view(text).substr(start, at - start));
        if (masks) {
            masked.numbers.push_back({numbers, start, at - start, integral});
            // The sign stays: "4-7..." must stay two tokens, not become one number "40.0...". A
            // mask ends as its token does: "0.00" goes on only with digits or an exponent, which
            // never follow a token without an exponent, "0e00" only with digits ("1e400e5" must
            // stay "0e000" and "e5").
            masked.text.replace(digits_begin, 2, exponent ? "0e" : "0.");
            masked.text.replace(digits_begin + 2, at - digits_begin - 2, at - digits_begin - 2, '0');
        }
        ++numbers;
    }
    return masked;
}

}  // namespace tarvolin::monitoring_modules::libjsonparser
