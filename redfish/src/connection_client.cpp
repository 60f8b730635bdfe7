#include "connection_client.hpp"

namespace tarvolin::monitoring_modules::redfish {

std::unique_ptr<redfish_rest_client> create_redfish_rest_client(
    const std::shared_ptr<libzorihelper::module::service_container>& container,
    const settings::connection_settings& settings, const std::shared_ptr<liblog::log_interface>& log) {
    // Five arguments select the overload that takes the settings one by one, so this does not call
    // itself.
    return create_redfish_rest_client(container, settings.host, settings.credentials_section, settings.proxy_section,
                                      log);
}

scan_cache_guard prepare_scan_client(std::unique_ptr<redfish_rest_client>& client,
                         const std::shared_ptr<libzorihelper::module::service_container>& container,
                         const settings::connection_settings& settings,
                         const std::shared_ptr<liblog::log_interface>& log) {
    if (!client) {
        // The requests that build the client count for this scan.
        client = create_redfish_rest_client(container, settings, log);
        client->clear_cache();
    } else {
        client->start_call();
    }
    return scan_cache_guard{*client};
}

}  // namespace tarvolin::monitoring_modules::redfish
