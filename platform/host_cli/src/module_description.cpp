/*
 * Finds the settings that belong to one call and kind in the JSON description a module gives of
 * itself. described_settings asks sections_for for the section names, then walks each section's
 * groups and their items, and the is_ functions classify a setting found that way. Members that
 * are absent or of another type count as empty, while an unknown kind gives no result at all. The
 * results point into the description, which must therefore outlive them unchanged.
 */
#include "module_description.hpp"

#include "json_members.hpp"

#include <algorithm>

namespace tarvolin::monitoring_modules::host_cli {

namespace {

using json = nlohmann::json;

std::vector<std::string> strings_in(const json& array) {
    std::vector<std::string> texts;
    for (const auto& element : array) {
        if (element.is_string()) {
            texts.push_back(element.get<std::string>());
        }
    }
    return texts;
}

bool holds(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Keeps the order of first appearance: adding b, c to a, b gives a, b, c.
void add_new(std::vector<std::string>& sections, const std::vector<std::string>& more) {
    for (const auto& section : more) {
        if (!holds(sections, section)) {
            sections.push_back(section);
        }
    }
}

std::vector<std::string> settings_sections(const json& sensor) {
    return strings_in(array_of(object_of(sensor, "Settings"), "Sections"));
}

std::optional<std::vector<std::string>> sections_for(const json& description, block_call call,
                                                     const std::string& kind) {
    const json& sensors = object_of(description, "Sensors");
    const json& meta_scans = object_of(description, "MetaScans");
    std::vector<std::string> sections;
    switch (call) {
    case block_call::create_sensor: {
        const json& sensor = object_of(sensors, kind.c_str());
        // object_of gives an empty object for an absent kind as well, so only contains can tell an
        // unknown sensor from one without sections.
        if (!sensors.contains(kind)) {
            return std::nullopt;
        }
        sections = settings_sections(sensor);
        const std::string first_step = string_of(sensor, "FirstMetaStep");
        const std::string filled = string_of(object_of(meta_scans, first_step.c_str()), "Section");
        if (!filled.empty()) {
            add_new(sections, {filled});
        }
        return sections;
    }
    case block_call::meta_scan:
        if (!meta_scans.contains(kind)) {
            return std::nullopt;
        }
        // Iterating a JSON object yields its values, so each element is a sensor's description.
        // Sections shared by several matching sensors are added once.
        for (const auto& sensor : sensors) {
            if (string_of(sensor, "FirstMetaStep") == kind) {
                add_new(sections, settings_sections(sensor));
            }
        }
        return sections;
    case block_call::check: {
        const json& checks = object_of(description, "Checks");
        if (!checks.contains(kind)) {
            return std::nullopt;
        }
        return strings_in(array_of(object_of(checks, kind.c_str()), "Sections"));
    }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<described_setting>> described_settings(const json& description,
                                                                 block_call call,
                                                                 const std::string& kind) {
    const auto sections = sections_for(description, call, kind);
    if (!sections) {
        return std::nullopt;
    }
    const json& described_sections = object_of(description, "Sections");
    const json& groups = object_of(description, "Groups");
    std::vector<described_setting> settings;
    for (const auto& section : *sections) {
        const json& described = object_of(described_sections, section.c_str());
        for (const auto& group : strings_in(array_of(described, "Groups"))) {
            for (const auto& item : array_of(object_of(groups, group.c_str()), "Items")) {
                const json& setting = object_of(item, "Setting");
                const std::string name = string_of(setting, "Name");
                // An item without a name has no key and is skipped. For the others, setting refers
                // into the description and not to the shared empty object, so its address stays
                // valid as long as the description does.
                if (!name.empty()) {
                    settings.push_back({section + "." + group + "." + name, &setting});
                }
            }
        }
    }
    return settings;
}

// The kind of a setting shows in which member is present; the member's value does not matter here.
bool is_integer(const json& setting) {
    return setting.contains("IntegerSigned");
}

bool is_selection(const json& setting) {
    return setting.contains("Selection");
}

bool is_secret(const json& setting) {
    return object_of(setting, "Text").contains("Security");
}

bool is_required(const json& setting) {
    return holds(strings_in(array_of(setting, "Flags")), "SettingFlagRequired");
}

}  // namespace tarvolin::monitoring_modules::host_cli
