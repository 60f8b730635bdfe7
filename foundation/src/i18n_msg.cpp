/*
 * Builds messages that carry a transport form and an English text, and escapes arguments for the
 * transport form.
 */
#include <libi18n/i18n_msg.hpp>
#include <libstringutils/string_format.hpp>

#include <string_view>
#include <utility>

namespace tarvolin::monitoring_modules::libi18n {

i18n_msg::i18n_msg(const std::string& text) : transport_form(text), english_text(text) {}

i18n_msg::i18n_msg(std::string transport_form, std::string english_text)
    : transport_form(std::move(transport_form)), english_text(std::move(english_text)) {}

i18n_msg i18n_msg::create_untranslated(const char* text) {
    // Goes through argument_text so that a null pointer raises std::invalid_argument before a
    // std::string is built from it.
    return create_untranslated(libstringutils::detail::argument_text(text));
}

i18n_msg i18n_msg::create_untranslated(const std::string& text) {
    return i18n_msg(text);
}

std::string zoritext_escape(const std::string& text) {
    constexpr std::string_view special = "#,:[\\]";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // The backslash is itself in the set, which keeps escaping unambiguous: a,b[1] becomes
        // a\,b\[1\].
        if (special.find(c) != std::string_view::npos) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

}  // namespace tarvolin::monitoring_modules::libi18n
