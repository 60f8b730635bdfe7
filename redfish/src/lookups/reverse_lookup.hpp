#pragma once

#include <cstdint>
#include <string>

#include <libzorihelper/exceptions.hpp>

namespace tarvolin::monitoring_modules::redfish::lookups::detail {

// Shared by both lookups: exact text match in a fresh reverse map.
template <typename Lookup>
Lookup reverse_lookup_in(const std::string& text) {
    const auto map = Lookup::reverse_lookups();
    const auto found = map.find(text);
    if (found == map.end()) {
        throw libzorihelper::utils::exceptions::invalid_reverse_lookup_value::make<Lookup>(text);
    }
    return Lookup{found->second};
}

// One unsigned comparison covers both ends of the range, negative values included. The offset is
// taken in unsigned arithmetic, which wraps, so no value can overflow it.
template <typename Lookup>
typename Lookup::values checked_value(typename Lookup::values v, std::int64_t lowest, std::int64_t highest) {
    const auto offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(v)) - static_cast<std::uint64_t>(lowest);
    if (offset > static_cast<std::uint64_t>(highest) - static_cast<std::uint64_t>(lowest)) {
        throw libzorihelper::utils::exceptions::invalid_lookup_value::make<Lookup>(static_cast<std::int64_t>(v));
    }
    return v;
}

}  // namespace tarvolin::monitoring_modules::redfish::lookups::detail
