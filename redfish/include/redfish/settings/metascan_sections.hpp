#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <libzorihelper/data_wrapper_interface.hpp>

namespace tarvolin::monitoring_modules::redfish::settings {

// The groups a meta-scan fills and its sensor reads back: to_map(SECTION_NAME) holds exactly the
// keys that the wrapper constructor reads, "<section>.<GROUP_NAME>.<field>".
using setting_map = std::unordered_map<std::string, std::string>;
// Shown each field's name and value, in field order, without a copy: to_map(section) keys the
// value "<section>.<GROUP_NAME>.<field>".
using setting_visitor = std::function<void(std::string_view field, const std::string& value)>;

// The supply whose Power resource path and "MemberId" the power supply sensor monitors.
struct power_supply_metascan_group {
    // The middle part of the group's keys: the path is kept under
    // "power_supply_metascan_section.power_supply_metascan_group.path". Settings stored under the
    // old keys are no longer found once this name, the section name or a field's key changes.
    inline static const std::string GROUP_NAME{"power_supply_metascan_group"};

    power_supply_metascan_group() = default;
    power_supply_metascan_group(const libzorihelper::settings::data_wrapper_interface& wrapper,
                                const std::string& section);

    setting_map to_map(const std::string& section) const&;
    // The fields move into the map.
    setting_map to_map(const std::string& section) &&;
    void visit(const setting_visitor& visitor) const;

    std::string path;
    // Belongs together with path: one Power resource can list several supplies, so the path alone
    // does not single one out.
    std::string memberid;
    std::string name;
    std::string model;
    std::string manufacturer;
    std::string serialnumber;
};

// The computer system whose path and UUID the system health sensor monitors.
struct system_health_metascan_group {
    inline static const std::string GROUP_NAME{"system_health_metascan_group"};

    system_health_metascan_group() = default;
    system_health_metascan_group(const libzorihelper::settings::data_wrapper_interface& wrapper,
                                 const std::string& section);

    setting_map to_map(const std::string& section) const&;
    // The fields move into the map.
    setting_map to_map(const std::string& section) &&;
    void visit(const setting_visitor& visitor) const;

    std::string path;
    std::string uuid;
    std::string name;
    std::string model;
    std::string manufacturer;
    std::string serialnumber;
    std::string assettag;
};

// The volume, and the system with its UUID, that the virtual disk sensor monitors.
struct virtual_disk_metascan_group {
    inline static const std::string GROUP_NAME{"virtual_disk_metascan_group"};

    virtual_disk_metascan_group() = default;
    virtual_disk_metascan_group(const libzorihelper::settings::data_wrapper_interface& wrapper,
                                const std::string& section);

    setting_map to_map(const std::string& section) const&;
    // The fields move into the map.
    setting_map to_map(const std::string& section) &&;
    void visit(const setting_visitor& visitor) const;

    std::string disk_path;
    std::string disk_name;
    std::string capacity;
    std::string raid_level;
    // A number held as text, because setting_map maps text to text. It shows the state at the time
    // of the meta-scan, while the sensor counts the drives anew on every scan.
    std::string physical_disk_count;
    std::string system_path;
    // Lets a scan notice that a different system now answers at system_path.
    std::string system_uuid;
    std::string system_name;
};

// Holds the group for the section types below, which add just their name. Group needs a default
// constructor and one that takes a wrapper and a section name.
template <typename Group>
struct metascan_section {
    metascan_section() = default;
    metascan_section(const libzorihelper::settings::data_wrapper_interface& wrapper, const std::string& section)
        : group{wrapper, section} {}

    Group group;
};

struct power_supply_metascan_section final : metascan_section<power_supply_metascan_group> {
    inline static const std::string SECTION_NAME{"power_supply_metascan_section"};

    power_supply_metascan_section() = default;
    // SECTION_NAME can be passed to the base constructor because it is static; an ordinary member
    // would not be constructed yet at that point.
    explicit power_supply_metascan_section(const libzorihelper::settings::data_wrapper_interface& wrapper)
        : metascan_section{wrapper, SECTION_NAME} {}
};

struct system_health_metascan_section final : metascan_section<system_health_metascan_group> {
    inline static const std::string SECTION_NAME{"system_health_metascan_section"};

    system_health_metascan_section() = default;
    explicit system_health_metascan_section(const libzorihelper::settings::data_wrapper_interface& wrapper)
        : metascan_section{wrapper, SECTION_NAME} {}
};

struct virtual_disk_metascan_section final : metascan_section<virtual_disk_metascan_group> {
    inline static const std::string SECTION_NAME{"virtual_disk_metascan_section"};

    virtual_disk_metascan_section() = default;
    explicit virtual_disk_metascan_section(const libzorihelper::settings::data_wrapper_interface& wrapper)
        : metascan_section{wrapper, SECTION_NAME} {}
};

}  // namespace tarvolin::monitoring_modules::redfish::settings
