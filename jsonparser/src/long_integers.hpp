#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::libjsonparser {

// nlohmann reads an integer beyond 64 bits as a double and refuses one beyond the double's range
// ("number overflow"). Such a text is read a second time with every integer token that could
// pass that range masked as a number token of the same length and sign, "0.00...0", which keeps
// every token and its line and column; the builder then puts the tokens back by their place
// among the number tokens.
struct long_integer {
    // The token's place among all number tokens of the text, counted from 0.
    std::size_t number = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
};

struct masked_integers {
    std::string text;
    // In the order of the text.
    std::vector<long_integer> integers;
};

// Only a valid prefix of the text matters: the reader stops at its first error, and up to there
// the tokens found here are its tokens.
masked_integers mask_long_integers(const std::string& text);

}  // namespace tarvolin::monitoring_modules::libjsonparser
