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

// Empties a sensor client's cache when a scan ends, however it ends: between scans a sensor keeps
// its client and transport but none of the documents it read.
class scan_cache_guard final {
public:
    explicit scan_cache_guard(redfish_rest_client& client) noexcept : client(client) {}
    scan_cache_guard(const scan_cache_guard&) = delete;
    scan_cache_guard& operator=(const scan_cache_guard&) = delete;
    ~scan_cache_guard() { client.clear_cache(); }

private:
    redfish_rest_client& client;
};

// The start of a sensor scan: the sensor's client is built by the first scan that gets this far
// and kept, and its cache emptied so that every scan reads the service anew; the scan is a call of
// its own (call_limits.hpp). The guard empties the cache again when the scan ends.
[[nodiscard]] scan_cache_guard prepare_scan_client(std::unique_ptr<redfish_rest_client>& client,
                         const std::shared_ptr<libzorihelper::module::service_container>& container,
                         const settings::connection_settings& settings,
                         const std::shared_ptr<liblog::log_interface>& log);

}  // namespace tarvolin::monitoring_modules::redfish
