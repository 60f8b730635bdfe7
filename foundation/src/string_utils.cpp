/*
 * Splits text from left to right at single-character delimiters; the overload for one delimiter
 * wraps it in a vector and shares the same loop.
 */
#include <libstringutils/string_utils.hpp>

#include <string_view>

namespace tarvolin::monitoring_modules::libstringutils {

std::vector<std::string> split_string(const std::string& text, const std::vector<char>& delimiters,
                                      unsigned int max_splits) {
    std::vector<std::string> pieces;
    if (text.empty()) {
        return pieces;
    }
    const std::string_view delimiter_set(delimiters.data(), delimiters.size());
    std::size_t start = 0;
    unsigned int splits = 0;
    // With max_splits 0 the whole text becomes one piece; with 1, "a,b,c" gives "a" and "b,c".
    while (splits < max_splits) {
        const std::size_t found = text.find_first_of(delimiter_set, start);
        if (found == std::string::npos) {
            break;
        }
        pieces.emplace_back(text, start, found - start);
        start = found + 1;
        ++splits;
    }
    // start may equal the text's size here, which adds the empty piece after a trailing delimiter.
    pieces.emplace_back(text, start);
    return pieces;
}

std::vector<std::string> split_string(const std::string& text, char delimiter, unsigned int max_splits) {
    return split_string(text, std::vector<char>{delimiter}, max_splits);
}

}  // namespace tarvolin::monitoring_modules::libstringutils
