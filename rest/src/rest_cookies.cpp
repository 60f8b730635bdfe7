/*
 * Writes cookies as the value of one request header and hashes them by content.
 */
#include "hash_combine.hpp"
#include <libresthelper/rest_cookies.hpp>

namespace tarvolin::monitoring_modules::libresthelper {

std::string rest_cookies::str() const {
    std::string text;
    // Names and values go in unescaped: a=1 and b=2 give "a=1; b=2".
    for (const auto& [name, value] : *this) {
        if (!text.empty()) {
            text += "; ";
        }
        text += name + "=" + value;
    }
    return text;
}

std::size_t rest_cookies::get_hash() const noexcept {
    return detail::hash_text_map(*this);
}

}  // namespace tarvolin::monitoring_modules::libresthelper
