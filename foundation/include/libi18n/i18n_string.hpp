#pragma once

#include <libi18n/i18n_msg.hpp>
#include <libstringutils/string_format.hpp>

#include <array>
#include <span>
#include <string>
#include <utility>

namespace tarvolin::monitoring_modules::libi18n {

namespace detail {
i18n_msg make_message(const std::string& key, const std::string& english_text,
                      std::span<const std::string> arguments);
}  // namespace detail

// A catalog entry: a dotted key and its English text with N placeholders "%0:s".."%(N-1):s".
template <unsigned N>
class i18n_string final {
public:
    i18n_string(std::string key, std::string english_text)
        : key(std::move(key)), english_text(std::move(english_text)) {}

    // Each argument is a std::string, a C string or a character array; a null C string
    // throws std::invalid_argument.
    template <class... Args>
        requires(sizeof...(Args) == N)
    i18n_msg operator()(const Args&... args) const {
        const std::array<std::string, N> texts{libstringutils::detail::argument_text(args)...};
        return detail::make_message(key, english_text, texts);
    }

    std::string key;
    std::string english_text;
};

}  // namespace tarvolin::monitoring_modules::libi18n
