#include <redfish/lookups/lookup_powerstate.hpp>

#include "reverse_lookup.hpp"

namespace tarvolin::monitoring_modules::redfish::lookups {

lookup_powerstate::lookup_powerstate(values v)
    : value{detail::checked_value<lookup_powerstate>(v, unknown, powering_on)} {}

std::map<std::string, lookup_powerstate::values> lookup_powerstate::reverse_lookups() {
    return {
#define REDFISH_LOOKUP_REVERSE(name, number, redfish_text, display_text) {redfish_text, name},
        REDFISH_LOOKUP_POWERSTATE_TABLE(REDFISH_LOOKUP_REVERSE)
#undef REDFISH_LOOKUP_REVERSE
    };
}

lookup_powerstate lookup_powerstate::reverse_lookup(const std::string& text) {
    return detail::reverse_lookup_in<lookup_powerstate>(text);
}

}  // namespace tarvolin::monitoring_modules::redfish::lookups
