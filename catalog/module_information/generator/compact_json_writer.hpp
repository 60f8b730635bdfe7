#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace tarvolin::monitoring_modules::module_information_generator {

// One line, ", " between members and elements, ": " after member names, members in stored
// order, non-ASCII characters as raw UTF-8: the form in which the host receives the document.
inline void write_compact_json(const nlohmann::ordered_json& value, std::string& out) {
    if (value.is_object()) {
        out += '{';
        const char* separator = "";
        for (auto member = value.begin(); member != value.end(); ++member) {
            out += separator;
            out += nlohmann::ordered_json(member.key()).dump();
            out += ": ";
            write_compact_json(member.value(), out);
            separator = ", ";
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        const char* separator = "";
        for (const auto& element : value) {
            out += separator;
            write_compact_json(element, out);
            separator = ", ";
        }
        out += ']';
    } else {
        out += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    }
}

inline std::string write_compact_json(const nlohmann::ordered_json& value) {
    std::string out;
    write_compact_json(value, out);
    return out;
}

}  // namespace tarvolin::monitoring_modules::module_information_generator
