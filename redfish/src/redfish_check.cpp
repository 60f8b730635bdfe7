#include <redfish/redfish_check.hpp>

#include "connection_client.hpp"

#include <exception>

#include <libzorihelper/check_result.hpp>
#include <libzorihelper/message_service_interface.hpp>
#include <redfish/redfish_rest_client.hpp>

namespace tarvolin::monitoring_modules::redfish {

void redfish_check::work() {
    libzorihelper::responses::check_result result{check_id()};
    try {
        const auto client = create_redfish_rest_client(container, settings, logger);
        const auto systems = client->get_systems_service();
        // Only the members listed in the collection itself count: no further page is read.
        result.set_success(!systems->get_array_of_objects("Members").empty());
    } catch (const std::exception& error) {
        check_log(error.what(), liblog::severity::emergency);
    }
    container->get_shared<libzorihelper::messaging::message_service_interface>()->send(result);
}

}  // namespace tarvolin::monitoring_modules::redfish
