#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace tarvolin::monitoring_modules::host_cli {

// Members of what the module sends are read defensively: a faulty module must not crash its host.
// Each reader gives an empty value when the member is absent or of another type.

inline const nlohmann::json& object_of(const nlohmann::json& value, const char* name) {
    static const nlohmann::json empty = nlohmann::json::object();
    const auto found = value.find(name);
    return found != value.end() && found->is_object() ? *found : empty;
}

inline const nlohmann::json& array_of(const nlohmann::json& value, const char* name) {
    static const nlohmann::json empty = nlohmann::json::array();
    const auto found = value.find(name);
    return found != value.end() && found->is_array() ? *found : empty;
}

inline std::string string_of(const nlohmann::json& value, const char* name) {
    const auto found = value.find(name);
    return found != value.end() && found->is_string() ? found->get<std::string>() : std::string{};
}

inline long long number_of(const nlohmann::json& value, const char* name, long long fallback = -1) {
    const auto found = value.find(name);
    return found != value.end() && found->is_number_integer() ? found->get<long long>() : fallback;
}

}  // namespace tarvolin::monitoring_modules::host_cli
