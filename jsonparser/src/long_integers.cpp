#include "long_integers.hpp"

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

masked_integers mask_long_integers(const std::string& text) {
    masked_integers masked{text, {}};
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
        bool integral = true;
        if (at < text.size() && text[at] == '.') {
            integral = false;
            at = skip_digits(text, at + 1);
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            integral = false;
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
                ++at;
            }
            at = skip_digits(text, at);
        }
        if (integral && digits >= min_overflowing_digits) {
            masked.integers.push_back({numbers, start, at - start});
            // The sign stays: "4-7..." must stay two tokens, not become one number "40.0...".
            masked.text.replace(digits_begin, 2, "0.");
            masked.text.replace(digits_begin + 2, at - digits_begin - 2, at - digits_begin - 2, '0');
        }
        ++numbers;
    }
    return masked;
}

}  // namespace tarvolin::monitoring_modules::libjsonparser
