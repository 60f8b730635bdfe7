/*
 * Fills indexed placeholders in a single left-to-right pass and defines the errors raised for bad
 * formats. Arguments arrive already converted to strings, so the scanner only copies text; they
 * may be used in any order, repeatedly or not at all.
 */
#include <libstringutils/string_format.hpp>

namespace tarvolin::monitoring_modules::libstringutils {

format_string_error::format_string_error(std::string message)
    : libexception::_exception<exception>(std::move(message)) {}

placeholder_index_not_in_arguments::placeholder_index_not_in_arguments(std::string message)
    : libexception::_exception<exception>(std::move(message)) {}

namespace detail {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// A linear scanner: at each "%" a placeholder "%<digits>:s" is tried first, then "%%",
// and anything else is malformed. Replacements are appended and never rescanned.
std::string format_texts(std::string_view format, std::span<const std::string> texts) {
    std::string result;
    result.reserve(format.size());
    std::size_t position = 0;
    // Each round starts just past the last consumed placeholder or "%%"; the loop ends by the
    // return below or by an exception. With texts "a" and "b", "%1:s-%0:s" gives "b-a".
    while (true) {
        const std::size_t percent = format.find('%', position);
        if (percent == std::string_view::npos) {
            result.append(format.substr(position));
            return result;
        }
        result.append(format.substr(position, percent - position));

        std::size_t digits_end = percent + 1;
        while (digits_end < format.size() && is_digit(format[digits_end])) {
            ++digits_end;
        }
        const bool has_digits = digits_end > percent + 1;
        // digits_end never exceeds the size, so substr cannot throw; near the end it returns a
        // shorter piece that fails the comparison.
        if (has_digits && format.substr(digits_end, 2) == ":s") {
            const std::string digits(format.substr(percent + 1, digits_end - percent - 1));
            const long index = std::stol(digits);
            // The digits carry no sign, so index is not negative and the cast keeps its value. An
            // empty texts rejects every index.
            if (static_cast<unsigned long>(index) >= texts.size()) {
                throw placeholder_index_not_in_arguments("Index " + digits + " is too high for argument list.");
            }
            result += texts[static_cast<std::size_t>(index)];
            position = digits_end + 2;
        } else if (percent + 1 < format.size() && format[percent + 1] == '%') {
            // Both characters are consumed, so the second "%" cannot start a placeholder: "%%0:s"
            // gives "%0:s".
            result += '%';
            position = percent + 2;
        } else {
            throw format_string_error("Malformed placeholder in format string.");
        }
    }
}

}  // namespace detail

}  // namespace tarvolin::monitoring_modules::libstringutils
