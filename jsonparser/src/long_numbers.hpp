#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::libjsonparser {

// nlohmann reads a number beyond the range of a double as infinity and refuses it ("number
// overflow"). Such a text is read a second time with every number token that could pass that
// range masked as a token of the same length and sign that ends in the same part of a number
// ("0.00...0", or "0e00...0" for one with an exponent), which keeps every token and its line and
// column; the builder then puts the tokens back by their place among the number tokens.
struct long_number {
    // The token's place among all number tokens of the text, counted from 0.
    std::size_t number = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
    // Without a fraction and an exponent: a big integer, otherwise a big decimal.
    bool integral = true;
};

struct masked_numbers {
    std::string text;
    // In the order of the text.
    std::vector<long_number> numbers;
};

// Only a valid prefix of the text matters: the reader stops at its first error, and up to there
// the tokens found here are its tokens.
masked_numbers mask_long_numbers(const std::string& text);

}  // namespace tarvolin::monitoring_modules::libjsonparser
