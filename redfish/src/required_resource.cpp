#include <redfish/required_resource.hpp>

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

}  // namespace tarvolin::monitoring_modules::redfish
