#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tarvolin::monitoring_modules::libzorihelper::utils {

// One enumerator with the name it goes by in texts; tables of these declare an enumeration's
// names once, next to the enumeration.
template <class E>
struct enum_name {
    E value;
    std::string_view name;
};

// The name of value in table, or the empty view for a value the table does not hold.
template <class E, std::size_t N>
constexpr std::string_view name_of(const std::array<enum_name<E>, N>& table, E value) {
    for (const auto& entry : table) {
        if (entry.value == value) {
            return entry.name;
        }
    }
    return {};
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::utils
