// string_format with any format and up to three arguments. Input: the format on the first
// line, one argument per further line. Invariants: arguments are never rescanned, so the
// outcome does not depend on what they hold; a format with every "%" doubled gives itself.
#include "fuzz_support.hpp"

#include <libstringutils/string_format.hpp>

#include <optional>
#include <stdexcept>

namespace tarvolin::monitoring_modules::fuzzing {
namespace {

// The result, or the name of the documented error the format raised.
struct outcome {
    std::optional<std::string> text;
    std::string error;
};

outcome format_with(const std::string& format, const std::vector<std::string>& arguments) {
    try {
        switch (arguments.size()) {
        case 0:
            return {libstringutils::string_format(format), {}};
        case 1:
            return {libstringutils::string_format(format, arguments[0]), {}};
        case 2:
            return {libstringutils::string_format(format, arguments[0], arguments[1]), {}};
        default:
            return {libstringutils::string_format(format, arguments[0], arguments[1], arguments[2]), {}};
        }
    } catch (const libstringutils::format_string_error&) {
        return {std::nullopt, "format_string_error"};
    } catch (const libstringutils::placeholder_index_not_in_arguments&) {
        return {std::nullopt, "placeholder_index_not_in_arguments"};
    } catch (const std::out_of_range&) {
        return {std::nullopt, "out_of_range"};
    }
}

std::string doubled_percents(const std::string& text) {
    std::string result;
    for (const char c : text) {
        result += c;
        if (c == '%') {
            result += '%';
        }
    }
    return result;
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvolin::monitoring_modules::fuzzing;
    auto lines = split(input_text(data, size), '\n');
    const std::string format = lines.front();
    std::vector<std::string> arguments(lines.begin() + 1, lines.end());
    arguments.resize(std::min<std::size_t>(arguments.size(), 3));

    const auto first = format_with(format, arguments);
    // The same number of arguments, made of placeholders themselves.
    const auto second = format_with(format, std::vector<std::string>(arguments.size(), "%0:s%"));
    require(first.text.has_value() == second.text.has_value() && first.error == second.error,
            "the outcome depends on what the arguments hold");

    const auto plain = format_with(doubled_percents(format), arguments);
    require(plain.text == format, "a format with doubled percent signs does not give itself");
    return 0;
}
