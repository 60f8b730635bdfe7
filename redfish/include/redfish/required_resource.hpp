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

}  // namespace tarvolin::monitoring_modules::redfish
