#include <libi18n/i18n_string.hpp>

#include <libstringutils/text_cut.hpp>

#include <algorithm>
#include <vector>

namespace tarvolin::monitoring_modules::libi18n::detail {

namespace {

i18n_msg format_message(const std::string& key, const std::string& english_text,
                        std::span<const std::string> arguments) {
    std::string english = libstringutils::detail::format_texts(english_text, arguments);
    std::string transport = "#:" + key + "[";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i != 0) {
            transport += ',';
        }
        transport += zoritext_escape(arguments[i]);
    }
    transport += ']';
    return i18n_msg(std::move(transport), std::move(english));
}

}  // namespace

// The English text comes first, so a malformed entry raises before any message exists. Every
// argument that could be long is an outside text (a path, a URL, a header, a value the server
// sent): it is quoted only up to a few KiB, in both texts.
i18n_msg make_message(const std::string& key, const std::string& english_text,
                      std::span<const std::string> arguments) {
    const auto long_argument = [](const std::string& argument) {
        return argument.size() > libstringutils::MAX_QUOTED_TEXT_BYTES;
    };
    if (std::none_of(arguments.begin(), arguments.end(), long_argument)) {
        return format_message(key, english_text, arguments);
    }
    std::vector<std::string> quoted;
    quoted.reserve(arguments.size());
    for (const auto& argument : arguments) {
        quoted.push_back(libstringutils::cut_text(argument));
    }
    return format_message(key, english_text, quoted);
}

}  // namespace tarvolin::monitoring_modules::libi18n::detail
