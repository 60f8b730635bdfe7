#pragma once

#include <libi18n/i18n_msg.hpp>
#include <libzorihelper/meta_scan_result.hpp>
#include <redfish/settings/metascan_sections.hpp>

namespace tarvolin::monitoring_modules::redfish {

// Adds one entry to a meta-scan's result. An entry beyond MAX_METASCAN_ENTRIES ends the meta-scan
// with exceptions::entry_limit_exceeded: a list cut short would pass for the whole one.
void add_metascan_entry(libzorihelper::responses::meta_scan_result& result, const libi18n::i18n_msg& display,
                        const settings::setting_map& entry_settings);

}  // namespace tarvolin::monitoring_modules::redfish
