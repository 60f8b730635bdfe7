#pragma once

#include <cstddef>

namespace tarvolin::monitoring_modules::libresthelper::detail {

// The one combining step of every hash of the REST client's value types.
constexpr std::size_t hash_combine(std::size_t seed, std::size_t value) noexcept {
    return seed ^ (value + 0x9e3779b9 + (seed << 6) + (seed >> 2));
}

}  // namespace tarvolin::monitoring_modules::libresthelper::detail

#include <functional>
#include <string>

namespace tarvolin::monitoring_modules::libresthelper::detail {

// Each entry's name and value are combined into a seed of 0; the entries are then summed,
// so that maps that compare equal hash alike whatever their iteration order.
template <class Map>
std::size_t hash_text_map(const Map& map) noexcept {
    const std::hash<std::string> hash_text;
    std::size_t sum = 0;
    for (const auto& [name, value] : map) {
        sum += hash_combine(hash_combine(0, hash_text(name)), hash_text(value));
    }
    return sum;
}

}  // namespace tarvolin::monitoring_modules::libresthelper::detail
