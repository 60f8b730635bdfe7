#include "lookup_health.hpp"

#include "reverse_lookup.hpp"

namespace tarvolin::monitoring_modules::redfish::lookups {

lookup_health::lookup_health(values v) : value{detail::checked_value<lookup_health>(v, critical, offline)} {}

std::map<std::string, lookup_health::values> lookup_health::reverse_lookups() {
    return {
#define REDFISH_LOOKUP_REVERSE(name, number, redfish_text, display_text) {redfish_text, name},
        REDFISH_LOOKUP_HEALTH_TABLE(REDFISH_LOOKUP_REVERSE)
#undef REDFISH_LOOKUP_REVERSE
    };
}

lookup_health lookup_health::reverse_lookup(const std::string& text) {
    return detail::reverse_lookup_in<lookup_health>(text);
}

std::string lookup_health::display() const {
    switch (value) {
#define REDFISH_LOOKUP_DISPLAY(name, number, redfish_text, display_text) \
    case name:                                                          \
        return display_text;
        REDFISH_LOOKUP_HEALTH_TABLE(REDFISH_LOOKUP_DISPLAY)
#undef REDFISH_LOOKUP_DISPLAY
    }
    return {};  // unreachable: the constructor admits only the table's values
}

}  // namespace tarvolin::monitoring_modules::redfish::lookups
