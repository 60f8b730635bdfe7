/*
 * Bundles the settings groups into one type for each sensor, meta-scan and check, built in a
 * single pass over a data wrapper. If one group's constructor throws, the groups after it are not
 * read and no settings object exists. The concrete types differ in their name and, for sensors, in
 * the section type they plug into sensor_settings. Code that needs just a connection can therefore
 * take any of them as connection_settings.
 */
#pragma once

#include <string>

#include <libzorihelper/data_wrapper_interface.hpp>
#include <libzorihelper/base_settings.hpp>
#include <redfish/settings/httpproxy.hpp>
#include <redfish/settings/metascan_sections.hpp>
#include <redfish/settings/redfish_credentials_section.hpp>

namespace tarvolin::monitoring_modules::redfish::settings {

// The module's one version, carried by every sensor, meta-scan and check.
inline constexpr const char* MODULE_VERSION = "0.79.0.15989";

// What every sensor, meta-scan and check is given, read in this order: the base settings, the
// credentials and connection groups, the proxy group.
struct connection_settings : libzorihelper::settings::base_settings {
    explicit connection_settings(const libzorihelper::settings::data_wrapper_interface& wrapper)
        : base_settings{wrapper}, credentials_section{wrapper}, proxy_section{wrapper} {}

    // Members are initialised in the order of their declaration, whatever the initialiser list
    // says, so swapping these two lines changes which group is read, and can fail, first.
    redfish_credentials_section credentials_section;
    httpproxy proxy_section;
};

// A sensor's settings add its meta-scan section, read last; every key of the group must be present.
template <typename Section>
struct sensor_settings : connection_settings {
    explicit sensor_settings(const libzorihelper::settings::data_wrapper_interface& wrapper)
        : connection_settings{wrapper}, metascan_section{wrapper} {}

    // Section must be constructible from the wrapper alone, because the section type supplies its
    // own section name.
    Section metascan_section;
};

struct power_supply_sensor final : sensor_settings<power_supply_metascan_section> {
    inline static const std::string SENSOR_NAME{"Redfish Power Supply"};
    inline static const std::string VERSION{MODULE_VERSION};
    using sensor_settings::sensor_settings;
};

struct system_health_sensor final : sensor_settings<system_health_metascan_section> {
    inline static const std::string SENSOR_NAME{"Redfish System Health"};
    inline static const std::string VERSION{MODULE_VERSION};
    using sensor_settings::sensor_settings;
};

struct virtual_disk_sensor final : sensor_settings<virtual_disk_metascan_section> {
    inline static const std::string SENSOR_NAME{"Redfish Virtual Disk"};
    inline static const std::string VERSION{MODULE_VERSION};
    using sensor_settings::sensor_settings;
};

// Has no meta-scan section to read: the entries of this meta-scan are what later provide the
// section in power_supply_sensor. The same split holds for the other two pairs of sensor and
// meta-scan.
struct power_supply_metascan final : connection_settings {
    inline static const std::string SENSOR_NAME{"power_supply_metascan"};
    inline static const std::string VERSION{MODULE_VERSION};
    using connection_settings::connection_settings;
};

struct system_health_metascan final : connection_settings {
    inline static const std::string SENSOR_NAME{"system_health_metascan"};
    inline static const std::string VERSION{MODULE_VERSION};
    using connection_settings::connection_settings;
};

struct virtual_disk_metascan final : connection_settings {
    inline static const std::string SENSOR_NAME{"virtual_disk_metascan"};
    inline static const std::string VERSION{MODULE_VERSION};
    using connection_settings::connection_settings;
};

// Adds no keys of its own, so a check can use only the host and other base settings, the
// credentials and connection, and the proxy.
struct redfish_check final : connection_settings {
    inline static const std::string SENSOR_NAME{"redfish_check"};
    inline static const std::string VERSION{MODULE_VERSION};
    using connection_settings::connection_settings;
};

}  // namespace tarvolin::monitoring_modules::redfish::settings
