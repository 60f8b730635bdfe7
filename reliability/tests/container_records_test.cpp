// The service container's records through many calls, in-process: the module class behind the
// adapter that the exports call, so that the container can be looked into. Every meta-scan and
// check makes a REST transport of its own; the container keeps a weak record per transport, and
// those records must not pile up, nor any other instance.
#include <redfish_module/zori_module_redfish.hpp>

#include <libresthelper/rest_interface.hpp>
#include <libresthelper/settings.hpp>
#include <libzorihelper/module/module_instance_adapter.hpp>
#include <libzorihelper/service_container.hpp>
#include <reliability/module_under_test.hpp>

#include <fake_redfish/fake_redfish_server.hpp>
#include <module_harness/message_recorder.hpp>
#include <module_harness/settings_block.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

namespace tarvolin::monitoring_modules::reliability {
namespace {

namespace zh = libzorihelper;
namespace keys = module_harness::setting_keys;
using transport_records =
    zh::module::instance_store::keyed_wrapper<libresthelper::rest_interface, libresthelper::settings>;

// Rounds, not single calls: the first test makes three meta-scans and a check in each, 800 calls
// in all.
constexpr std::size_t calls = 200;

class container_records_test : public ::testing::Test {
protected:
    container_records_test() {
        fake_redfish::server_options options;
        options.tree = small_tree();
        // Must be the same user and password as in block(), or the server would refuse the calls.
        options.credentials = fake_redfish::basic_credentials{"reliability", "records"};
        server = std::make_unique<fake_redfish::fake_redfish_server>(options);
        auto instance = std::make_unique<ZoriModuleRedfish>(1, recorder.callback());
        // Taken before the instance moves into the adapter, since the unique_ptr is empty after
        // the move. The shared pointer lets the test look into the same container that the module
        // works with.
        container = instance->container;
        adapter = std::make_unique<zh::module::module_instance_adapter>(std::move(instance));
    }

    module_harness::settings_block block(const std::string& kind) const {
        auto block = module_harness::default_block(kind);
        block.set(keys::protocol, "http")
            .set(keys::port, std::to_string(server->port()))
            .set(keys::user, "reliability")
            .set_secret(keys::password, "records");
        return block;
    }

    // The transport records, live or expired, and the live ones.
    std::pair<std::size_t, std::size_t> transports() const {
        // Held through the whole walk, so the map and the expiry of its entries are read under the
        // container's own mutex.
        std::lock_guard lock(container->mutex);
        const auto* map = container->instances.find_map<libresthelper::rest_interface, libresthelper::settings,
                                                        transport_records>();
        // No map means that there is no transport record to count, which is reported as zero of
        // both.
        if (map == nullptr) {
            return {0, 0};
        }
        std::size_t live = 0;
        for (const auto& [key, instance] : map->entries) {
            live += instance.expired() ? 0 : 1;
        }
        return {map->entries.size(), live};
    }

    // Counts the entries of the store itself, where transports() counts those inside one of its
    // maps.
    std::size_t services() const {
        std::lock_guard lock(container->mutex);
        return container->instances.entries.size();
    }

    int metascan(const std::string& kind, unsigned request) {
        const auto bytes = block(kind).serialize();
        // Afterwards the recorder holds the messages of this call alone; the sensor test relies on
        // that when it reads the first meta-scan result.
        recorder.clear();
        return adapter->execute_meta_scan(1, request, bytes.data(), static_cast<unsigned>(bytes.size()));
    }

    int check(int id) {
        const auto bytes = block("redfish_check").serialize();
        recorder.clear();
        return adapter->execute_check(id, bytes.data(), static_cast<unsigned>(bytes.size()));
    }

    // The order of these members matters at the end: they are destroyed from the last to the
    // first, so the adapter with its module goes before the recorder that its callback serves and
    // before the server.
    std::unique_ptr<fake_redfish::fake_redfish_server> server;
    module_harness::message_recorder recorder;
    std::shared_ptr<zh::module::service_container> container;
    std::unique_ptr<zh::module::module_instance_adapter> adapter;
};

TEST_F(container_records_test, meta_scans_and_checks_leave_at_most_the_record_of_the_last_transport) {
    // A first check brings in the shared services, so that the count taken next is a fair baseline
    // for the rounds.
    ASSERT_EQ(check(1), 0);
    const auto services_after_first = services();
    for (std::size_t i = 0; i < calls; ++i) {
        for (const auto f : families) {
            ASSERT_EQ(metascan(metascan_kind(f), static_cast<unsigned>(i)), 0);
            // The pair is records, then live ones. The transport has ended with its call and left
            // an expired record, which the next request for a transport removes. If records piled
            // up, the second call would already show two.
            EXPECT_EQ(transports(), std::make_pair(std::size_t{1}, std::size_t{0}))
                << "one expired record: the transport of the call that just ended";
        }
        ASSERT_EQ(check(static_cast<int>(i)), 0);
        EXPECT_EQ(transports(), std::make_pair(std::size_t{1}, std::size_t{0}));
        // Ends the test after the first bad round, because the expectations above do not stop it
        // and would repeat for all the rounds left.
        ASSERT_FALSE(HasFailure()) << "at call " << i;
    }
    EXPECT_EQ(services(), services_after_first) << "no shared service is added per call";
}

TEST_F(container_records_test, each_sensor_keeps_one_live_record_until_it_is_destroyed) {
    // A sensor's meta-scan entry, taken from the host's view of the result.
    const auto sensor_block = [&](family f) {
        EXPECT_EQ(metascan(metascan_kind(f), 1), 0);
        const auto result = recorder.first_of_type("meta_scan_result");
        auto sensor = block(sensor_kind(f));
        // Copies the settings of the first entry found into a sensor block, so the sensor points
        // at something that the server really has.
        for (const auto& [key, value] : result->json.at("entries").at(0).at("settings").items()) {
            sensor.set(key, value.get<std::string>());
        }
        return sensor.serialize();
    };
    // Grows by one per family, so afterwards the sensors are 1 to 3 and the loops below run while
    // sensor < id.
    int id = 1;
    for (const auto f : families) {
        const auto bytes = sensor_block(f);
        ASSERT_EQ(adapter->create_sensor_instance(id, bytes.data(), static_cast<unsigned>(bytes.size())), 0);
        ASSERT_EQ(adapter->execute_sensor_scan(id), 0);
        ++id;
    }
    EXPECT_EQ(transports().second, 3U) << "each sensor has a transport of its own";
    // Taken after each sensor has been scanned once, so services set up by a first scan are
    // already in the baseline.
    const auto services_with_sensors = services();
    for (std::size_t i = 0; i < calls; ++i) {
        for (int sensor = 1; sensor < id; ++sensor) {
            ASSERT_EQ(adapter->execute_sensor_scan(sensor), 0);
        }
        ASSERT_EQ(check(static_cast<int>(i)), 0);
        const auto [records, live] = transports();
        EXPECT_EQ(live, 3U);
        // Three live records of the sensors and at most one expired record, from the check that
        // just ended.
        EXPECT_LE(records, 4U);
        ASSERT_FALSE(HasFailure()) << "at round " << i;
    }
    EXPECT_EQ(services(), services_with_sensors);

    for (int sensor = 1; sensor < id; ++sensor) {
        ASSERT_EQ(adapter->destroy_sensor_instance(sensor), 0);
    }
    // Only the live count is checked here, because expired records may stay until a transport is
    // requested again.
    EXPECT_EQ(transports().second, 0U) << "a destroyed sensor's transport ends with it";
    // This check requests a new transport, which clears out the records of the destroyed sensors;
    // its own record remains, expired once the call has returned.
    ASSERT_EQ(check(1), 0);
    EXPECT_EQ(transports(), std::make_pair(std::size_t{1}, std::size_t{0}))
        << "the next transport request drops the expired records";
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::reliability
