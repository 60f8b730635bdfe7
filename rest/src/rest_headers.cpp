/*
 * Looks up header values without regard to the case of the name, by a linear search that ends at
 * the first match, and hashes the headers by content.
 */
#include <libresthelper/exceptions.hpp>
#include "hash_combine.hpp"
#include <libresthelper/rest_headers.hpp>

#include <algorithm>
#include <cctype>

namespace tarvolin::monitoring_modules::libresthelper {

namespace {

bool equal_ignoring_case(const std::string& left, const std::string& right) {
    // The four-iterator form also compares the lengths, so "Accept" does not match
    // "Accept-Encoding".
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
        // std::tolower is undefined for negative values, which a plain char above 127 can be.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

std::string rest_headers::get_header_value(const std::string& name) const {
    for (const auto& [key, value] : *this) {
        if (equal_ignoring_case(key, name)) {
            return value;
        }
    }
    throw exceptions::header_not_found(name);
}

std::size_t rest_headers::get_hash() const noexcept {
    return detail::hash_text_map(*this);
}

}  // namespace tarvolin::monitoring_modules::libresthelper
