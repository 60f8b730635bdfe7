#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <unordered_map>

namespace tarvolin::monitoring_modules::libresthelper {

// Header name to value. Names are kept exactly as given; only get_header_value ignores case.
class rest_headers : public std::unordered_map<std::string, std::string> {
public:
    rest_headers() = default;
    rest_headers(const std::unordered_map<std::string, std::string>& headers)
        : std::unordered_map<std::string, std::string>(headers) {}
    rest_headers(std::initializer_list<value_type> entries) : std::unordered_map<std::string, std::string>(entries) {}

    // The first entry, in iteration order, whose name equals name ignoring ASCII case;
    // throws header_not_found with name as asked.
    std::string get_header_value(const std::string& name) const;

    // Independent of the iteration order, so that equal maps hash alike.
    std::size_t get_hash() const noexcept;
};

}  // namespace tarvolin::monitoring_modules::libresthelper
