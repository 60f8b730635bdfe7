#pragma once

#include <cstdint>
#include <map>

#include <nlohmann/json.hpp>

namespace tarvolin::monitoring_modules::redfish::testing {

// The channel values of a sensor scan result by channel id.
inline std::map<int, std::int64_t> values_of(const nlohmann::json& result) {
    std::map<int, std::int64_t> values;
    for (const auto& entry : result.at("values")) {
        values[entry.at("id").get<int>()] = entry.at("value").get<std::int64_t>();
    }
    return values;
}

}  // namespace tarvolin::monitoring_modules::redfish::testing
