#pragma once

#include <libstringutils/exceptions.hpp>

#include <array>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace tarvolin::monitoring_modules::libstringutils {

namespace detail {

// A text argument as std::string; a null C string is refused instead of being read.
template <class T>
std::string argument_text(const T& argument) {
    if constexpr (std::is_convertible_v<const T&, const char*>) {
        const char* text = argument;
        if (text == nullptr) {
            throw std::invalid_argument("Null C string given as a text argument.");
        }
        return std::string(text);
    } else {
        return std::string(argument);
    }
}

// Fills the placeholders of format with the texts; the worker behind string_format.
std::string format_texts(std::string_view format, std::span<const std::string> texts);

}  // namespace detail

// Replaces "%<digits>:s" by the argument of that index and "%%" by "%".
// Throws format_string_error for any other "%", placeholder_index_not_in_arguments
// for an index without argument, std::out_of_range for an index beyond a long.
template <class... Args>
std::string string_format(std::string format, const Args&... args) {
    const std::array<std::string, sizeof...(Args)> texts{detail::argument_text(args)...};
    return detail::format_texts(format, texts);
}

}  // namespace tarvolin::monitoring_modules::libstringutils
