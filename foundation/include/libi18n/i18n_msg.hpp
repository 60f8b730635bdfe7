#pragma once

#include <string>

namespace tarvolin::monitoring_modules::libi18n {

// A translatable message: the transport form the host resolves against its translations
// ("#:key[arg,...]") and the English text for logs and what().
class i18n_msg {
public:
    // An untranslated message: both texts are the given text.
    explicit i18n_msg(const std::string& text);
    i18n_msg(std::string transport_form, std::string english_text);

    static i18n_msg create_untranslated(const char* text);
    static i18n_msg create_untranslated(const std::string& text);

    operator std::string() const { return transport_form; }

    bool operator==(const i18n_msg&) const = default;

    std::string transport_form;
    std::string english_text;
};

// Puts a backslash before each of # , : [ \ ] so that an argument cannot break the transport form.
std::string zoritext_escape(const std::string& text);

}  // namespace tarvolin::monitoring_modules::libi18n
