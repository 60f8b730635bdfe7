#include "required_resource.hpp"

#include <redfish/exceptions.hpp>

namespace tarvolin::monitoring_modules::redfish {

redfish_rest_client::document get_required_resource(redfish_rest_client& client, const std::string& path) {
    auto resource = client.get_resource_entry(path);
    if (!resource) {
        throw exceptions::resource_invalid(path);
    }
    return resource;
}

redfish_rest_client::document get_required_resource(redfish_rest_client& client,
                                                    const libresthelper::url_encoded_string& path) {
    auto resource = client.get_resource_entry(path);
    if (!resource) {
        throw exceptions::resource_invalid(path.get_url_encoded());
    }
    return resource;
}

redfish_rest_client::document get_watched_system(redfish_rest_client& client, const std::string& path,
                                                 const std::string& stored_uuid) {
    auto system = get_required_resource(client, path);
    const auto uuid = system->get_value_string_or("UUID", "");
    if (uuid != stored_uuid) {
        throw exceptions::uuid_changed(stored_uuid, uuid);
    }
    return system;
}

}  // namespace tarvolin::monitoring_modules::redfish
