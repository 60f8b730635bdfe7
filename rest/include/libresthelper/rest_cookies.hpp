#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <unordered_map>

namespace tarvolin::monitoring_modules::libresthelper {

// Cookie name to value.
class rest_cookies : public std::unordered_map<std::string, std::string> {
public:
    rest_cookies() = default;
    rest_cookies(const std::unordered_map<std::string, std::string>& cookies)
        : std::unordered_map<std::string, std::string>(cookies) {}
    rest_cookies(std::initializer_list<value_type> entries) : std::unordered_map<std::string, std::string>(entries) {}

    // The text of a Cookie header: "name=value" pairs joined with "; ", empty for no cookies.
    std::string str() const;

    // Independent of the iteration order, so that equal maps hash alike.
    std::size_t get_hash() const noexcept;
};

}  // namespace tarvolin::monitoring_modules::libresthelper
