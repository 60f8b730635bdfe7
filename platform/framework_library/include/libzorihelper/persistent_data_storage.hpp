#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::settings {

// The persistent values the host passed when a sensor was created, kept with the sensor.
class persistent_data_storage final {
public:
    explicit persistent_data_storage(std::unordered_map<std::string, std::string> values = {})
        : values(std::move(values)) {}

    // The value under key, or nothing.
    std::optional<std::string> get(const std::string& key) const {
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    }

    const std::unordered_map<std::string, std::string>& get_all() const noexcept { return values; }

private:
    std::unordered_map<std::string, std::string> values;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings
