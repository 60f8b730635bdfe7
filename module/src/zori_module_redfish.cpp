/*
 * Wires the module together at construction and hands out its description. The base class takes
 * the module id and the callback, then the constructor fills the inherited dispatcher with the
 * classes that do the work and the inherited container with the factory for REST transports.
 * Nothing is run here: sensors, scans and checks are created later, when a call names them.
 */
#include <redfish_module/zori_module_redfish.hpp>

#include <libresthelper/rest_interface.hpp>
#include <libzorihelper/module/metascan_registration.hpp>
#include <libzorihelper/module/sensor_registration.hpp>
#include <libzorihelper/sensor_dispatcher.hpp>
#include <redfish/module_information.hpp>
#include <redfish/power_supply_metascan.hpp>
#include <redfish/power_supply_sensor.hpp>
#include <redfish/redfish_check.hpp>
#include <redfish/system_health_metascan.hpp>
#include <redfish/system_health_sensor.hpp>
#include <redfish/virtual_disk_metascan.hpp>
#include <redfish/virtual_disk_sensor.hpp>

namespace tarvolin::monitoring_modules {

namespace {

// Every sensor kind, meta-scan and check that the module-information document declares, under
// the document's name, with its class; the dispatcher finds the work for a call by these names.
void register_module_classes(libzorihelper::module::sensor_dispatcher& dispatcher) {
    // module_class_test compares these names with exact sets, so a new or renamed entry has to be
    // changed there too.
    dispatcher.register_sensor_as<redfish::system_health_sensor>("system_health_sensor");
    dispatcher.register_meta_as<redfish::system_health_metascan>("system_health_metascan");
    dispatcher.register_sensor_as<redfish::virtual_disk_sensor>("virtual_disk_sensor");
    dispatcher.register_meta_as<redfish::virtual_disk_metascan>("virtual_disk_metascan");
    dispatcher.register_sensor_as<redfish::power_supply_sensor>("power_supply_sensor");
    dispatcher.register_meta_as<redfish::power_supply_metascan>("power_supply_metascan");
    dispatcher.register_check_as<redfish::redfish_check>("redfish_check");
}

}  // namespace

// The base must be built first, since dispatcher and container belong to it.
ZoriModuleRedfish::ZoriModuleRedfish(std::uint64_t module_id, libzorihelper::module::host_callback callback)
    : module_instance(module_id, callback) {
    register_module_classes(*dispatcher);
    // Only the factory is stored; no transport exists until it is called.
    container->factories.add(libresthelper::get_rest_helper_factory());
}

std::string ZoriModuleRedfish::get_module_information() const {
    return redfish::module_information;
}

}  // namespace tarvolin::monitoring_modules
