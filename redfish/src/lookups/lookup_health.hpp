#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <libzorihelper/enum_names.hpp>

namespace tarvolin::monitoring_modules::redfish::lookups {

// The one table of the health lookup: enumerator, value, Redfish text, display text.
// A lower value is worse.
#define REDFISH_LOOKUP_HEALTH_TABLE(X)          \
    X(critical, 0, "Critical", "Critical")      \
    X(warning, 1, "Warning", "Warning")         \
    X(ok, 2, "OK", "OK")                        \
    X(offline, 3, "Offline", "Offline / Absent")

class lookup_health final {
public:
    enum values : std::int64_t {
#define REDFISH_LOOKUP_ENUMERATOR(name, number, redfish_text, display_text) name = number,
        REDFISH_LOOKUP_HEALTH_TABLE(REDFISH_LOOKUP_ENUMERATOR)
#undef REDFISH_LOOKUP_ENUMERATOR
    };

    // The name under which the module description declares the lookup and channels name it.
    static constexpr std::string_view NAME = "lookup_health";

    // The enumerators with their names, in ascending order of value: the framework lists them
    // in the invalid-value message.
    static constexpr std::array value_names{
#define REDFISH_LOOKUP_NAMED(name, number, redfish_text, display_text) \
    libzorihelper::utils::enum_name<values>{name, #name},
        REDFISH_LOOKUP_HEALTH_TABLE(REDFISH_LOOKUP_NAMED)
#undef REDFISH_LOOKUP_NAMED
    };

    values value;

    // Throws libzorihelper::utils::exceptions::invalid_lookup_value outside critical..offline.
    explicit lookup_health(values v);

    // A fresh map from Redfish text to value on every call.
    static std::map<std::string, values> reverse_lookups();

    // Exact, case-sensitive; throws invalid_reverse_lookup_value for an unknown text.
    static lookup_health reverse_lookup(const std::string& text);

    // "Critical", "Warning", "OK" or "Offline / Absent".
    std::string display() const;

    friend bool operator==(const lookup_health&, const lookup_health&) = default;
};

}  // namespace tarvolin::monitoring_modules::redfish::lookups
