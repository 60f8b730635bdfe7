#pragma once

#include <memory>

#include <liblog/log_interface.hpp>
#include <libzorihelper/service_container.hpp>
#include <redfish/redfish_rest_client.hpp>
#include <redfish/settings/aggregates.hpp>

namespace tarvolin::monitoring_modules::redfish {

// The client of a sensor, meta-scan or check, from its host, credentials and proxy settings.
std::unique_ptr<redfish_rest_client> create_redfish_rest_client(
    const std::shared_ptr<libzorihelper::module::service_container>& container,
    const settings::connection_settings& settings, const std::shared_ptr<liblog::log_interface>& log);

// The start of a sensor scan: the sensor's client is built by the first scan that gets this far
// and kept, and its cache emptied so that every scan reads the service anew.
void prepare_scan_client(std::unique_ptr<redfish_rest_client>& client,
                         const std::shared_ptr<libzorihelper::module::service_container>& container,
                         const settings::connection_settings& settings,
                         const std::shared_ptr<liblog::log_interface>& log);

}  // namespace tarvolin::monitoring_modules::redfish
