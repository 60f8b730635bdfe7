#include "metascan_entries.hpp"

#include <string>

#include <redfish/call_limits.hpp>
#include <redfish/exceptions.hpp>

namespace tarvolin::monitoring_modules::redfish {

void add_metascan_entry(libzorihelper::responses::meta_scan_result& result, const libi18n::i18n_msg& display,
                        const settings::setting_map& entry_settings) {
    if (result.entries().size() >= MAX_METASCAN_ENTRIES) {
        throw exceptions::entry_limit_exceeded(std::to_string(MAX_METASCAN_ENTRIES));
    }
    result.add_entry(display, entry_settings);
}

}  // namespace tarvolin::monitoring_modules::redfish
