#include <libi18n/i18n_string.hpp>

namespace tarvolin::monitoring_modules::libi18n::detail {

// The English text comes first, so a malformed entry raises before any message exists.
i18n_msg make_message(const std::string& key, const std::string& english_text,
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

}  // namespace tarvolin::monitoring_modules::libi18n::detail
