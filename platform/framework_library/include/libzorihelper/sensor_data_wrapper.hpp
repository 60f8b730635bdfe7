#pragma once

#include <libzorihelper/data_wrapper_interface.hpp>
#include <libzorihelper/secure_string.hpp>

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvolin::monitoring_modules::libzorihelper::settings {

// The settings block of one create, meta-scan or check call: one UTF-8 JSON object of exactly
// `size` bytes, {"kind", "settings", "secrets", "channels"?, "persistent"?} (docs/host-interface.md).
// The block is parsed strictly; a refused block raises
// utils::exceptions::message_deserialization_failed, whose text never quotes the block.
class sensor_data_wrapper final : public data_wrapper_interface {
public:
    sensor_data_wrapper(const void* data, unsigned size);

    // Only "settings"; a key of "secrets" is not available here.
    const std::string& get_setting(const std::string& key) const override;
    // Only "secrets".
    const std::string& get_secure_setting(const std::string& key) const override;

    // The sensor kind, meta-scan name or check name the call is for.
    const std::string& get_kind() const noexcept { return kind; }
    // The channels the host already knows for the sensor: id to name.
    std::unordered_map<int, std::string> get_channels() const;
    std::unordered_map<std::string, std::string> get_persistent_data() const;

    // The block as one line of JSON with every secret value shown as "********".
    std::string to_json() const;

private:
    std::string kind;
    std::map<std::string, std::string> values;
    std::map<std::string, secure_string> secrets;
    std::vector<std::pair<int, std::string>> channels;  // block order
    std::map<std::string, std::string> persistent;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings
