#pragma once

#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::libstringutils {

// Cuts text at any of the delimiters, at most max_splits times; empty pieces are kept,
// an empty text gives no pieces.
std::vector<std::string> split_string(const std::string& text, const std::vector<char>& delimiters,
                                      unsigned int max_splits);
std::vector<std::string> split_string(const std::string& text, char delimiter, unsigned int max_splits);

// The elements of [first, last) with separator between neighbours.
template <class InputIt>
std::string join_string(InputIt first, InputIt last, const std::string& separator) {
    std::string result;
    if (first == last) {
        return result;
    }
    result += *first;
    for (++first; first != last; ++first) {
        result += separator;
        result += *first;
    }
    return result;
}

// True when value equals one of the candidates, compared in the given order.
template <class T, class First, class... Rest>
bool is_one_of(const T& value, const First& first, const Rest&... rest) {
    return value == first || ((value == rest) || ...);
}

}  // namespace tarvolin::monitoring_modules::libstringutils
