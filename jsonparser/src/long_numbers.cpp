#include "long_numbers.hpp"

#include "exact_numbers.hpp"

namespace tarvolin::monitoring_modules::libjsonparser {

namespace {

// Integers of fewer digits stay below the largest double (about 1.8e308) and read as big integers
// on the first reading.
constexpr std::size_t min_overflowing_digits = 309;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t skip_digits(std::string_view text, std::size_t at) {
    while (at < text.size() && is_digit(text[at])) {
        ++at;
    }
    return at;
}

// Past the closing quote of the string whose opening quote is at `at`.
std::size_t string_end(std::string_view text, std::size_t at) {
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

std::optional<number_token> number_tokens::next() {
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
        number_token token;
        token.offset = at;
        // A 0 is a whole integer part.
        const std::size_t digits_begin = c == '-' ? at + 1 : at;
        at = digits_begin < text.size() && text[digits_begin] == '0' ? digits_begin + 1
                                                                     : skip_digits(text, digits_begin);
        token.integer_digits = at - digits_begin;
        token.well_formed = token.integer_digits != 0;
        if (at < text.size() && text[at] == '.') {
            token.fraction = true;
            const std::size_t fraction_begin = at + 1;
            at = skip_digits(text, fraction_begin);
            token.well_formed = token.well_formed && at != fraction_begin;
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            token.exponent = true;
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
                ++at;
            }
            const std::size_t exponent_begin = at;
            at = skip_digits(text, exponent_begin);
            token.well_formed = token.well_formed && at != exponent_begin;
        }
        token.length = at - token.offset;
        return token;
    }
    return std::nullopt;
}

std::string mask_long_numbers(const std::string& text) {
    std::string masked = text;
    number_tokens tokens(text);
    while (const auto token = tokens.next()) {
        const bool masks = token->integral()
                               ? token->integer_digits >= min_overflowing_digits
                               : token->well_formed &&
                                     beyond_double_range(std::string_view(text).substr(token->offset, token->length));
        if (!masks) {
            continue;
        }
        // The sign stays: "4-7..." must stay two tokens, not become one number "40.0...". A mask
        // ends as its token does: "0.00" goes on only with digits or an exponent, which never
        // follow a token without an exponent, "0e00" only with digits ("1e400e5" must stay
        // "0e000" and "e5").
        const std::size_t digits_begin = token->offset + (text[token->offset] == '-' ? 1 : 0);
        const std::size_t end = token->offset + token->length;
        masked.replace(digits_begin, 2, token->exponent ? "0e" : "0.");
        masked.replace(digits_begin + 2, end - digits_begin - 2, end - digits_begin - 2, '0');
    }
    return masked;
}

}  // namespace tarvolin::monitoring_modules::libjsonparser
