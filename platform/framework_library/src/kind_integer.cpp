#include <libzorihelper/kind_integer.hpp>
#include <libzorihelper/library_exceptions.hpp>

#include <charconv>
#include <system_error>

namespace tarvolin::monitoring_modules::libzorihelper::settings::kind_integer {

namespace {

bool is_decimal(const std::string& text) {
    const std::size_t first_digit = !text.empty() && text.front() == '-' ? 1 : 0;
    if (text.size() == first_digit) {
        return false;
    }
    for (std::size_t i = first_digit; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::int64_t> parse_and_validate(const std::string& text, validation_rules rules) {
    if (text.empty()) {
        return std::nullopt;
    }
    // from_chars alone would take a number that only begins the text; the digit check makes the
    // whole text count and keeps out blanks and "+". from_chars then reports an overflow.
    std::int64_t value = 0;
    if (!is_decimal(text) ||
        std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) {
        throw utils::exceptions::setting_invalid(text, "A whole number within 64 bits is expected.");
    }
    if (rules.minimum && value < *rules.minimum) {
        throw utils::exceptions::setting_invalid_less_min(text, std::to_string(*rules.minimum));
    }
    if (rules.maximum && value > *rules.maximum) {
        throw utils::exceptions::setting_invalid_bigger_max(text, std::to_string(*rules.maximum));
    }
    return value;
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings::kind_integer
