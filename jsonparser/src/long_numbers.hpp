#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvolin::monitoring_modules::libjsonparser {

// A number token as nlohmann's lexer cuts it.
struct number_token {
    std::size_t offset = 0;
    std::size_t length = 0;
    // Of the integer part, the sign not counted.
    std::size_t integer_digits = 0;
    bool fraction = false;
    bool exponent = false;
    // A malformed token ends the reading, and a mask must not make it a number.
    bool well_formed = false;

    bool integral() const { return !fraction && !exponent; }
};

// The number tokens of a text in their order. Only a valid prefix of the text matters: the reader
// stops at its first error, and up to there these are its tokens.
class number_tokens {
public:
    explicit number_tokens(std::string_view text) : text(text) {}

    // None past the last token.
    std::optional<number_token> next();

private:
    std::string_view text;
    std::size_t at = 0;
};

// nlohmann reads a number beyond the range of a double as infinity and refuses it ("number
// overflow"). Such a text is read a second time with every number token that could pass that
// range masked as a token of the same length and sign that ends in the same part of a number
// ("0.00...0", or "0e00...0" for one with an exponent), which keeps every token and its line and
// column; the builder then meets the tokens in the same order and puts back each that the mask
// changed.
std::string mask_long_numbers(const std::string& text);

}  // namespace tarvolin::monitoring_modules::libjsonparser
