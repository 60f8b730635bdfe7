#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::host_cli {

// The export a block goes with; it says where the module's description lists the block's kind.
enum class block_call { create_sensor, meta_scan, check };

// One setting the description lists, under its full key "section.group.name".
struct described_setting {
    std::string key;
    const nlohmann::json* setting;  // the item's "Setting" object, within the description
};

// Every setting of the sections that go with a call of `kind`, in the description's order: a
// sensor's own sections and the one its first meta-scan fills; for a meta-scan, those of the
// sensors it is the first step of (the host runs it with the settings of the sensor being set
// up); a check's own. Empty when the description lists no such kind.
std::optional<std::vector<described_setting>> described_settings(const nlohmann::json& description,
                                                                 block_call call,
                                                                 const std::string& kind);

// The setting kinds of the description, as a host tells them apart.
bool is_integer(const nlohmann::json& setting);
bool is_selection(const nlohmann::json& setting);
bool is_secret(const nlohmann::json& setting);  // a text with a security level
bool is_required(const nlohmann::json& setting);

}  // namespace tarvolin::monitoring_modules::host_cli
