/*
 * Checks a string setting against its length limit and returns it unchanged.
 */
#include <libzorihelper/kind_string.hpp>
#include <libzorihelper/library_exceptions.hpp>

namespace tarvolin::monitoring_modules::libzorihelper::settings::kind_string {

std::string parse_and_validate(const std::string& text, validation_rules rules) {
    // The limit counts bytes, so "é" in UTF-8 uses two; 0 or a negative limit switches the check
    // off.
    if (rules.max_length > 0 && text.size() > static_cast<std::size_t>(rules.max_length)) {
        throw utils::exceptions::string_too_long("String", std::to_string(text.size()),
                                                 std::to_string(rules.max_length));
    }
    return text;
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings::kind_string
