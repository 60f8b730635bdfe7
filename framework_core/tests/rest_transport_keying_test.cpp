/*
 * Checks, with the REST settings as the key, which requests share a transport. Each value from
 * client_settings carries a new authentication provider, and the tests expect copies of one value
 * to find the same live transport while separately built values get one each. The container's weak
 * references let a transport end with its last holder, and its recorded settings go at a later
 * request.
 */
#include <libresthelper/basic_authentication_provider.hpp>
#include <libresthelper/rest_interface.hpp>
#include <libresthelper/settings.hpp>
#include <libzorihelper/service_container.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

using namespace tarvolin::monitoring_modules;
using libresthelper::rest_interface;

// Stands for the libcurl transport: nothing in these tests goes on the wire.
class idle_transport final : public rest_interface {
public:
    using rest_interface::rest_interface;
    // Raises so that a request sent by mistake fails the test instead of passing with an empty
    // response.
    libresthelper::rest_response get_response(const libresthelper::rest_request&) override {
        throw std::logic_error("not used");
    }
};

using transport_factory = std::function<std::unique_ptr<rest_interface>(libresthelper::settings)>;
using transport_map = libzorihelper::module::instance_store::keyed_wrapper<rest_interface, libresthelper::settings>;

// Built as the Redfish client creation builds them: a new Basic provider every time.
libresthelper::settings client_settings() {
    libresthelper::settings value("https", "bmc.example", 443, libresthelper::DEFAULT_REQUEST_TIMEOUT);
    value.authentication = std::make_shared<libresthelper::basic_authentication_provider>("admin", "Pa55word");
    return value;
}

class rest_transport_keying_test : public ::testing::Test {
protected:
    rest_transport_keying_test() {
        container.factories.add<transport_factory>([this](libresthelper::settings value) {
            ++made;
            return std::make_unique<idle_transport>(std::move(value));
        });
    }

    std::shared_ptr<rest_interface> transport_for(const libresthelper::settings& value) {
        return container.get_shared<rest_interface, libresthelper::settings>(value);
    }

    std::size_t recorded() const {
        const auto* map = container.instances.find_map<rest_interface, libresthelper::settings, transport_map>();
        return map == nullptr ? 0 : map->entries.size();
    }

    libzorihelper::module::service_container container;
    int made = 0;
};

TEST_F(rest_transport_keying_test, copies_of_one_settings_value_share_the_live_transport) {
    const auto value = client_settings();
    const auto first = transport_for(value);
    const libresthelper::settings copy = value;

    EXPECT_EQ(transport_for(copy), first);
    EXPECT_EQ(made, 1);
}

TEST_F(rest_transport_keying_test, each_client_creation_gets_its_own_transport) {
    // Both transports are held; a dropped first one would be swept by the second request and leave
    // one entry.
    const auto sensor = transport_for(client_settings());
    const auto metascan = transport_for(client_settings());

    EXPECT_NE(sensor, metascan);
    EXPECT_EQ(recorded(), 2u);
}

// Meta-scans and checks each make a transport that ends with their call; their credentials must
// not stay behind in the container.
TEST_F(rest_transport_keying_test, transports_that_ended_leave_no_credentials_behind) {
    const auto sensor = transport_for(client_settings());
    std::weak_ptr<libresthelper::authentication_provider_interface> credentials;
    for (int call = 0; call < 100; ++call) {
        const auto value = client_settings();
        // A weak reference, so that watching the provider does not keep it alive.
        credentials = value.authentication;
        transport_for(value);
    }
    // Sweeps the entry of the last round, which would otherwise remain until another request makes
    // a transport; what is left is the sensor's entry and this one.
    transport_for(client_settings());

    EXPECT_TRUE(credentials.expired());
    EXPECT_LE(recorded(), 2u);
    // Asks with the settings the live transport holds, which shows that the sweeps left its entry
    // in place.
    EXPECT_EQ(transport_for(sensor->rest_settings), sensor);
}

}  // namespace
