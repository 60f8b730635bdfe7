/*
 * Builds the module class directly, without the exported functions, and inspects what its
 * constructor leaves behind. A message recorder supplies the callback, so a test can also show
 * that nothing was sent. The tests read the dispatcher's maps, the container's factories and
 * instances, and the returned document.
 */
#include <redfish_module/zori_module_redfish.hpp>

#include <libresthelper/rest_interface.hpp>
#include <libzorihelper/message_service_interface.hpp>
#include <libzorihelper/sensor_dispatcher.hpp>
#include <module_harness/message_recorder.hpp>
#include <redfish/module_information.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace tarvolin::monitoring_modules {
namespace {

namespace zh = libzorihelper;

// Collects the keys of a map in a set, so that a comparison reports missing and surplus names
// whatever the map's order.
template <class Map>
std::set<std::string> names(const Map& map) {
    std::set<std::string> found;
    for (const auto& entry : map) {
        found.insert(entry.first);
    }
    return found;
}

TEST(module_class, registers_exactly_the_module_names_each_in_its_map) {
    module_harness::message_recorder recorder;
    const ZoriModuleRedfish module(1, recorder.callback());
    EXPECT_EQ(names(module.dispatcher->sensors),
              (std::set<std::string>{"system_health_sensor", "virtual_disk_sensor", "power_supply_sensor"}));
    EXPECT_EQ(names(module.dispatcher->metas),
              (std::set<std::string>{"system_health_metascan", "virtual_disk_metascan", "power_supply_metascan"}));
    EXPECT_EQ(names(module.dispatcher->checks), std::set<std::string>{"redfish_check"});
}

TEST(module_class, holds_the_message_service_and_rest_factories_and_writes_nothing) {
    module_harness::message_recorder recorder;
    const ZoriModuleRedfish module(1, recorder.callback());
    // One entry is the REST factory that the constructor adds; the message service factory comes
    // from the base class.
    EXPECT_EQ(module.container->factories.entries.size(), 2U);
    using message_service_factory = std::function<std::unique_ptr<zh::messaging::message_service_interface>()>;
    using rest_factory = std::function<std::unique_ptr<libresthelper::rest_interface>(libresthelper::settings)>;
    // The std::function type is the only key for the lookup, so each alias has to spell the full
    // signature.
    EXPECT_NO_THROW(module.container->factories.get<message_service_factory>());
    EXPECT_TRUE(static_cast<bool>(module.container->factories.get<rest_factory>()));
    EXPECT_TRUE(module.container->instances.entries.empty()) << "no transport, no log, no service yet";
    EXPECT_EQ(recorder.size(), 0U);
}

TEST(module_class, hands_out_the_module_information_document_unchanged) {
    module_harness::message_recorder recorder;
    const ZoriModuleRedfish module(1, recorder.callback());
    EXPECT_EQ(module.get_module_information(), redfish::module_information);
    // Asks twice, because a first call that moved the text out would leave the second one empty.
    EXPECT_EQ(module.get_module_information(), module.get_module_information());
    // Two empty texts would compare equal as well, so the document must be shown to have content.
    EXPECT_FALSE(redfish::module_information.empty());
}

}  // namespace
}  // namespace tarvolin::monitoring_modules
