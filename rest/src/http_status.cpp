/*
 * Turns a numeric HTTP status into readable words, by finding its name in a table generated from
 * the status list and splitting that at capitals.
 */
#include <libresthelper/http_status.hpp>

#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace tarvolin::monitoring_modules::libresthelper::http_status {

namespace {

// The text is the list's own spelling, so renaming an entry changes error messages.
constexpr std::array names{
#define LIBRESTHELPER_HTTP_STATUS_NAME(number, name) std::pair<long, std::string_view>{number, #name},
    LIBRESTHELPER_HTTP_STATUS_CODES(LIBRESTHELPER_HTTP_STATUS_NAME)
#undef LIBRESTHELPER_HTTP_STATUS_NAME
};

bool is_capital(char c) {
    return std::isupper(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string to_string(const code& status) {
    for (const auto& [number, name] : names) {
        if (number != static_cast<long>(status)) {
            continue;
        }
        std::string text;
        for (std::size_t i = 0; i < name.size(); ++i) {
            // NotFound would become "Not Found", while a run of capitals such as OK stays whole.
            if (i > 0 && is_capital(name[i]) && !is_capital(name[i - 1])) {
                text += ' ';
            }
            text += name[i];
        }
        return text;
    }
    // A status outside the table gives an empty text, not an error.
    return {};
}

}  // namespace tarvolin::monitoring_modules::libresthelper::http_status
