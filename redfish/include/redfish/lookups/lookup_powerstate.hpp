#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <libzorihelper/enum_names.hpp>

namespace tarvolin::monitoring_modules::redfish::lookups {

// The one table of the power-state lookup: enumerator, value, Redfish text, display text.
// The display texts live in the catalog and the module description only.
#define REDFISH_LOOKUP_POWERSTATE_TABLE(X)                 \
    X(unknown, -1, "Unknown", "Unknown")                   \
    X(off, 0, "Off", "Off")                                \
    X(on, 1, "On", "On")                                   \
    X(powering_off, 2, "PoweringOff", "Powering Off")      \
    X(powering_on, 3, "PoweringOn", "Powering On")

class lookup_powerstate final {
public:
    enum values : std::int64_t {
#define REDFISH_LOOKUP_ENUMERATOR(name, number, redfish_text, display_text) name = number,
        REDFISH_LOOKUP_POWERSTATE_TABLE(REDFISH_LOOKUP_ENUMERATOR)
#undef REDFISH_LOOKUP_ENUMERATOR
    };

    static constexpr std::string_view NAME = "lookup_powerstate";

    // The enumerators with their names, in ascending order of value: the framework lists them
    // in the invalid-value message.
    static constexpr std::array value_names{
#define REDFISH_LOOKUP_NAMED(name, number, redfish_text, display_text) \
    libzorihelper::utils::enum_name<values>{name, #name},
        REDFISH_LOOKUP_POWERSTATE_TABLE(REDFISH_LOOKUP_NAMED)
#undef REDFISH_LOOKUP_NAMED
    };

    values value;

    // Throws libzorihelper::utils::exceptions::invalid_lookup_value outside unknown..powering_on.
    explicit lookup_powerstate(values v);

    static std::map<std::string, values> reverse_lookups();

    // Exact, case-sensitive; throws invalid_reverse_lookup_value for an unknown text.
    static lookup_powerstate reverse_lookup(const std::string& text);

    friend bool operator==(const lookup_powerstate&, const lookup_powerstate&) = default;
};

}  // namespace tarvolin::monitoring_modules::redfish::lookups
