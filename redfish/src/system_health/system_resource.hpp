#pragma once

#include <string>

#include <redfish/exceptions.hpp>
#include <redfish/redfish_rest_client.hpp>

namespace tarvolin::monitoring_modules::redfish::detail {

// The computer system at path. A path whose fragment names nothing gives no document, and there
// is no system to read then: that is an invalid resource, not a crash.
inline redfish_rest_client::document fetch_system(redfish_rest_client& client, const std::string& path) {
    auto system = client.get_resource_entry(path);
    if (!system) {
        throw exceptions::resource_invalid(path);
    }
    return system;
}

}  // namespace tarvolin::monitoring_modules::redfish::detail
