#include <redfish/settings/metascan_sections.hpp>

#include <array>
#include <utility>

#include "setting_readers.hpp"

namespace tarvolin::monitoring_modules::redfish::settings {

namespace {

using detail::text_field;

// The field order is the order of reading, of the map and of the module description's items.
constexpr std::array<text_field<power_supply_metascan_group>, 6> POWER_SUPPLY_FIELDS{{
    {"path", &power_supply_metascan_group::path},
    {"memberid", &power_supply_metascan_group::memberid},
    {"name", &power_supply_metascan_group::name},
    {"model", &power_supply_metascan_group::model},
    {"manufacturer", &power_supply_metascan_group::manufacturer},
    {"serialnumber", &power_supply_metascan_group::serialnumber},
}};

// The array size must equal the number of rows. More rows than the size do not compile, but fewer
// do, and the rest would be entries with a null member pointer that read_fields must not follow.
constexpr std::array<text_field<system_health_metascan_group>, 7> SYSTEM_HEALTH_FIELDS{{
    {"path", &system_health_metascan_group::path},
    {"uuid", &system_health_metascan_group::uuid},
    {"name", &system_health_metascan_group::name},
    {"model", &system_health_metascan_group::model},
    {"manufacturer", &system_health_metascan_group::manufacturer},
    {"serialnumber", &system_health_metascan_group::serialnumber},
    {"assettag", &system_health_metascan_group::assettag},
}};

// Every value is text, including the numbers: capacity holds the formatted size with its unit, and
// physical_disk_count holds a decimal count.
constexpr std::array<text_field<virtual_disk_metascan_group>, 8> VIRTUAL_DISK_FIELDS{{
    {"disk_path", &virtual_disk_metascan_group::disk_path},
    {"disk_name", &virtual_disk_metascan_group::disk_name},
    {"capacity", &virtual_disk_metascan_group::capacity},
    {"raid_level", &virtual_disk_metascan_group::raid_level},
    {"physical_disk_count", &virtual_disk_metascan_group::physical_disk_count},
    {"system_path", &virtual_disk_metascan_group::system_path},
    {"system_uuid", &virtual_disk_metascan_group::system_uuid},
    {"system_name", &virtual_disk_metascan_group::system_name},
}};

}  // namespace

power_supply_metascan_group::power_supply_metascan_group(const libzorihelper::settings::data_wrapper_interface& wrapper,
                                                         const std::string& section) {
    detail::read_fields(*this, POWER_SUPPLY_FIELDS, wrapper, section);
}

setting_map power_supply_metascan_group::to_map(const std::string& section) const& {
    return detail::fields_to_map(*this, POWER_SUPPLY_FIELDS, section);
}

setting_map power_supply_metascan_group::to_map(const std::string& section) && {
    return detail::fields_to_map(std::move(*this), POWER_SUPPLY_FIELDS, section);
}

void power_supply_metascan_group::visit(const setting_visitor& visitor) const {
    detail::visit_fields(*this, POWER_SUPPLY_FIELDS, visitor);
}

system_health_metascan_group::system_health_metascan_group(
    const libzorihelper::settings::data_wrapper_interface& wrapper, const std::string& section) {
    detail::read_fields(*this, SYSTEM_HEALTH_FIELDS, wrapper, section);
}

setting_map system_health_metascan_group::to_map(const std::string& section) const& {
    return detail::fields_to_map(*this, SYSTEM_HEALTH_FIELDS, section);
}

setting_map system_health_metascan_group::to_map(const std::string& section) && {
    return detail::fields_to_map(std::move(*this), SYSTEM_HEALTH_FIELDS, section);
}

void system_health_metascan_group::visit(const setting_visitor& visitor) const {
    detail::visit_fields(*this, SYSTEM_HEALTH_FIELDS, visitor);
}

virtual_disk_metascan_group::virtual_disk_metascan_group(const libzorihelper::settings::data_wrapper_interface& wrapper,
                                                         const std::string& section) {
    detail::read_fields(*this, VIRTUAL_DISK_FIELDS, wrapper, section);
}

setting_map virtual_disk_metascan_group::to_map(const std::string& section) const& {
    return detail::fields_to_map(*this, VIRTUAL_DISK_FIELDS, section);
}

setting_map virtual_disk_metascan_group::to_map(const std::string& section) && {
    return detail::fields_to_map(std::move(*this), VIRTUAL_DISK_FIELDS, section);
}

void virtual_disk_metascan_group::visit(const setting_visitor& visitor) const {
    detail::visit_fields(*this, VIRTUAL_DISK_FIELDS, visitor);
}

}  // namespace tarvolin::monitoring_modules::redfish::settings
