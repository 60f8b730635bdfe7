#pragma once

#include <string>

#include <libresthelper/url_encoded_string.hpp>
#include <redfish/redfish_rest_client.hpp>

namespace tarvolin::monitoring_modules::redfish {

// The resource at the path, for a step that cannot go on without it. A path whose fragment names
// nothing gives no document, and there is nothing to read then: that raises
// exceptions::resource_invalid, not a crash.
redfish_rest_client::document get_required_resource(redfish_rest_client& client, const std::string& path);
redfish_rest_client::document get_required_resource(redfish_rest_client& client,
                                                    const libresthelper::url_encoded_string& path);

// The system a sensor watches, read with get_required_resource; its "UUID" (empty when missing)
// must still be the stored one, else exceptions::uuid_changed with the stored and the found UUID.
redfish_rest_client::document get_watched_system(redfish_rest_client& client, const std::string& path,
                                                 const std::string& stored_uuid);

}  // namespace tarvolin::monitoring_modules::redfish
