/*
 * Checks the text of a secure string setting against a length limit and a pattern, and returns it
 * unchanged when both hold. The errors carry the subject, lengths or the regex library's message,
 * never the text itself.
 */
#include <libzorihelper/kind_securestring.hpp>
#include <libzorihelper/library_exceptions.hpp>

#include <regex>

namespace tarvolin::monitoring_modules::libzorihelper::settings::kind_securestring {

namespace {

// The name the errors use in place of the setting, which the kind is not told.
constexpr const char* subject = "Secure string";

bool accepts_everything(const std::string& pattern) { return pattern.empty() || pattern == ".*"; }

}  // namespace

std::string parse_and_validate(const std::string& text, const validation_rules& rules) {
    // A limit of 0 or below means no limit. size() counts bytes, not characters.
    if (rules.max_length > 0 && text.size() > static_cast<std::size_t>(rules.max_length)) {
        throw utils::exceptions::string_too_long(subject, std::to_string(text.size()),
                                                 std::to_string(rules.max_length));
    }
    if (accepts_everything(rules.pattern)) {
        return text;
    }
    std::regex expression;
    try {
        expression.assign(rules.pattern, std::regex::ECMAScript);
    } catch (const std::regex_error& error) {
        throw utils::exceptions::regex_pattern_invalid(subject, error.what());
    }
    // regex_match needs the whole text to fit: "[a-z]+" takes "abc" but refuses "abc1".
    if (!std::regex_match(text, expression)) {
        throw utils::exceptions::regex_pattern_mismatch(subject);
    }
    return text;
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings::kind_securestring
