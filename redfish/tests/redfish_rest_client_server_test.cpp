// The client against a real HTTP(S) peer: the fake Redfish server over our own tree and, when
// present, the shared mockups. The client is made as the sensors make it, through the service
// container and the libcurl transport.
#include <redfish/redfish_rest_client.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fake_redfish/fake_redfish_server.hpp>
#include <libbase64/base64.hpp>
#include <libjsonparser/exceptions.hpp>
#include <libparser/exceptions.hpp>
#include <libresthelper/exceptions.hpp>
#include <libresthelper/rest_interface.hpp>
#include <libzorihelper/service_container.hpp>
#include <redfish/exceptions.hpp>
#include <redfish/settings/aggregates.hpp>
#include <test_peers/test_certificate.hpp>

#include "support/map_settings.hpp"
#include "support/raises.hpp"
#include "support/recording_log.hpp"

namespace {

namespace mm = tarvolin::monitoring_modules;
namespace rf = mm::redfish;
namespace fr = mm::fake_redfish;
namespace rx = mm::libresthelper::exceptions;
using rf::testing::raises;
using strings = std::vector<std::string>;

using rest_factory = std::function<std::unique_ptr<mm::libresthelper::rest_interface>(mm::libresthelper::settings)>;

// The password contains a colon on purpose. Basic authentication joins user and password with a
// colon and splits at the first one, so "monitor:s3cret:pass" still yields the user "monitor" and
// the password "s3cret:pass".
const fr::basic_credentials CREDENTIALS{"monitor", "s3cret:pass"};

std::filesystem::path small_tree() {
    return std::filesystem::path{MODULE_SOURCE_DIR} / "testing" / "trees" / "small";
}

// The client takes its transport factory from this container. The default is the real transport; a
// test can pass its own factory to see the settings the client asks for.
std::shared_ptr<mm::libzorihelper::module::service_container> container_with(
    const rest_factory& factory = mm::libresthelper::get_rest_helper_factory()) {
    auto container = std::make_shared<mm::libzorihelper::module::service_container>();
    // Registered explicitly as rest_factory, so a lambda passed by a test is stored under the same
    // type as the default.
    container->factories.add<rest_factory>(factory);
    return container;
}

// A block that reaches the server over plain HTTP with the right credentials.
rf::testing::map_settings block_for(const fr::fake_redfish_server& server) {
    // The host is not set here: it comes from connection_block() and has to be the address the
    // fake server listens on, 127.0.0.1.
    auto block = rf::testing::connection_block();
    block.values["redfish_credentials_section.connection_group.protocol"] = "http";
    block.values["redfish_credentials_section.connection_group.port"] = std::to_string(server.port());
    block.values["redfish_credentials_section.credentials_group.user"] = CREDENTIALS.user;
    // Passwords live in secrets, apart from the plain values, so a test that changes one has to
    // write to this map.
    block.secrets["redfish_credentials_section.credentials_group.password"] = CREDENTIALS.password;
    return block;
}

// Building the client already talks to the server, so a bad password, an unreachable proxy or a
// refused certificate throws from here and no client is returned.
std::unique_ptr<rf::redfish_rest_client> connect(
    const std::shared_ptr<mm::libzorihelper::module::service_container>& container,
    const rf::testing::map_settings& block) {
    const rf::settings::redfish_check read{block};
    return rf::create_redfish_rest_client(container, read.host, read.credentials_section, read.proxy_section,
                                          std::make_shared<rf::testing::recording_log>());
}

class client_against_server_test : public ::testing::Test {
protected:
    client_against_server_test() : server{fr::server_options{.tree = small_tree(), .credentials = CREDENTIALS}} {}

    // The member hides the free function of the same name, hence the leading "::". Container and
    // block are read at the time of the call, so a test changes them first and connects
    // afterwards.
    std::unique_ptr<rf::redfish_rest_client> connect() { return ::connect(container, block); }

    // Turns whatever the action throws into a pointer, so that one loop can check different
    // exception types. Returns null when nothing was thrown, which callers have to test before
    // inspecting it.
    static std::exception_ptr failure_of(const std::function<void()>& action) {
        try {
            action();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    // Must stay above block: members are initialised in the order of declaration, and block_for()
    // asks the server for its port.
    fr::fake_redfish_server server;
    std::shared_ptr<mm::libzorihelper::module::service_container> container = container_with();
    rf::testing::map_settings block = block_for(server);
};

TEST_F(client_against_server_test, reads_the_entry_point_first_and_authenticates_every_request) {
    auto client = connect();
    const auto systems = client->get_systems_service();
    // The dot is escaped because a plain dot in these paths steps into a nested object, as in
    // "Status.Health" further down. Unescaped, "@odata.id" would look for "id" inside "@odata".
    const auto system = client->get_resource_entry(systems->get_array_of_objects("Members").at(0)->get_value_string(
        "@odata\\.id"));
    const auto chassis = client->get_chassis_of(system);
    const auto fans = client->get_cooledby_of(system);
    const auto supplies = client->get_poweredby_of(system);
    const auto devices = client->get_pcie_devices_of(chassis);
    const auto drives = client->get_all_drives_of(system);

    EXPECT_EQ(fans.size(), 3U);
    EXPECT_EQ(fans[1]->get_value_string("Name"), "Fan 2");
    EXPECT_EQ(supplies.size(), 2U);
    EXPECT_EQ(devices.size(), 3U);
    ASSERT_EQ(drives.size(), 5U);
    // Positions count from 0, so this is the fourth drive; above, fans[1] is likewise the one
    // called "Fan 2".
    EXPECT_EQ(drives[3]->get_value_string("Status.Health"), "Warning");

    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 2U);
    EXPECT_EQ(requests[0].path, "/redfish");
    EXPECT_EQ(requests[1].path, "/redfish/v1/");
    std::set<std::string> distinct;
    for (const auto& r : requests) {
        SCOPED_TRACE(r.target);
        EXPECT_EQ(r.method, "GET");
        // Holds for the first request as well: the client sends its credentials unasked. If it
        // waited for a 401 challenge, a request without credentials and a status other than 200
        // would show up here.
        EXPECT_TRUE(r.credentials_sent);
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.query.empty());
        // A set drops repeated paths, so it ends up smaller than the request list as soon as one
        // resource is fetched twice.
        distinct.insert(r.path);
    }
    // Every resource once: the three fans come from one Thermal, the two supplies from one Power.
    EXPECT_EQ(distinct.size(), requests.size());
    EXPECT_EQ(distinct.count("/redfish/v1/Chassis/1/Thermal"), 1U);
    EXPECT_EQ(distinct.count("/redfish/v1/Chassis/1/Power"), 1U);
}

TEST_F(client_against_server_test, query_and_fragment_never_reach_the_server) {
    auto client = connect();
    // Drops the requests made while connecting, so that the count below covers this one call.
    server.clear_log();
    // Only the part before "?" is sent. The fragment is resolved in the client on the received
    // Power document: "/PowerSupplies/1" picks the element at index 1, whose MemberId is "1".
    const auto supply = client->get_resource_entry(std::string{"/redfish/v1/Chassis/1/Power?$expand=.#/PowerSupplies/1"});
    ASSERT_NE(supply, nullptr);
    EXPECT_EQ(supply->get_value_string("MemberId"), "1");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].target, "/redfish/v1/Chassis/1/Power");
}

TEST_F(client_against_server_test, refused_answers_raise_the_errors_of_their_kind) {
    struct fault_case {
        std::string name;
        fr::fault_rule rule;
        std::function<void(const std::exception_ptr&)> check;
    };
    // The cases follow an answer through its stages: status, content type, JSON syntax, content.
    // "<html/>" is not JSON either, yet the content type error is expected, so the type is judged
    // before the body is parsed. "{}" parses well and is still refused as a resource.
    const std::vector<fault_case> cases{
        {"404", {.status = 404}, raises<rx::not_found>()},
        {"401", {.status = 401}, raises<rx::authentication_failed>()},
        {"503", {.status = 503}, raises<rx::request_failed>()},
        {"html", {.content_type = "text/html", .body = "<html/>"},
         raises<mm::libjsonparser::exceptions::invalid_content_type>()},
        {"no content type", {.omit_content_type = true}, raises<rx::header_not_found>()},
        {"not json", {.body = "{\"a\":"}, raises<mm::libjsonparser::exceptions::parse_error>()},
        {"empty object", {.body = "{}"}, raises<rf::exceptions::resource_invalid>()},
        {"closed", {.close_connection = true}, raises<rx::exception>()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own client: the previous one ends with a successful read of
        // Systems/1, and a client that already holds a resource does not ask for it again, so the
        // fault would never be met.
        auto client = connect();
        server.set_fault("/redfish/v1/Systems/1", c.rule);
        const auto error = failure_of([&] { client->get_resource_entry(std::string{"/redfish/v1/Systems/1"}); });
        // Ends the test if nothing was thrown, since the check needs an exception to look at.
        ASSERT_TRUE(error);
        c.check(error);
        // Nothing of a refused answer is kept: the next call asks again.
        server.clear_faults();
        // Leaves the failed attempt out of the log, so the one path expected below can only be the
        // retry.
        server.clear_log();
        EXPECT_NE(client->get_resource_entry(std::string{"/redfish/v1/Systems/1"}), nullptr);
        EXPECT_EQ(server.requested_paths(), (strings{"/redfish/v1/Systems/1"}));
    }
}

TEST_F(client_against_server_test, a_drive_answered_with_an_error_status_gets_a_substitute) {
    // The same 404 on a directly requested resource raises not_found; within the list of drives it
    // must not abort the others.
    server.set_fault("/redfish/v1/Systems/1/Storage/1/Drives/3", {.status = 404});
    auto client = connect();
    const auto drives = client->get_all_drives_of(client->get_resource_entry(std::string{"/redfish/v1/Systems/1"}));
    ASSERT_EQ(drives.size(), 5U);
    // The substitute carries nothing but a label, here "3" for .../Drives/3. It keeps the place of
    // the missing drive, so the list still has five entries and drives[4] is still "Drive 4".
    EXPECT_EQ(drives[3]->str(), R"({"PhysicalLocation":{"PartLocation":{"ServiceLabel":"3"}}})");
    EXPECT_EQ(drives[4]->get_value_string("Name"), "Drive 4");
}

TEST_F(client_against_server_test, wrong_credentials_fail_at_the_entry_point) {
    block.secrets["redfish_credentials_section.credentials_group.password"] = "wrong";
    EXPECT_THROW(connect(), rx::authentication_failed);
    // One request only: after the 401 the client neither retries nor goes on to /redfish/v1/.
    EXPECT_EQ(server.requested_paths(), (strings{"/redfish"}));
}

TEST_F(client_against_server_test, every_client_gets_a_transport_of_its_own_configured_from_the_settings) {
    const auto first = connect();
    const auto second = connect();
    ASSERT_NE(first->rest, nullptr);
    // Both clients are still alive, so different addresses prove two separate transports.
    EXPECT_NE(first->rest, second->rest);

    const auto& settings = first->rest->rest_settings;
    // Put together from protocol, host and port, without a trailing slash.
    EXPECT_EQ(settings.server.get(), "http://127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(settings.timeout, std::chrono::seconds{30});
    EXPECT_TRUE(settings.verify_tls);
    EXPECT_EQ(settings.headers.get_header_value("Accept"), "application/json");
    EXPECT_TRUE(settings.cookies.empty());
    EXPECT_FALSE(settings.proxy.has_value());
    ASSERT_NE(settings.authentication, nullptr);
    EXPECT_EQ(settings.authentication->create_authorization_header({"", true}).second,
              "Basic " + mm::libbase64::encode(CREDENTIALS.user + ":" + CREDENTIALS.password));
}

TEST_F(client_against_server_test, the_proxy_group_becomes_the_transports_proxy) {
    block.values["httpproxy.httpproxygroup.name"] = "127.0.0.1";
    block.values["httpproxy.httpproxygroup.port"] = "1";  // nothing listens: the client is not built
    block.values["httpproxy.httpproxygroup.user"] = "proxy-user";
    block.secrets["httpproxy.httpproxygroup.password"] = "proxy-pass";
    // Stays empty if the factory is never called, which the assertion after connect() tells apart
    // from wrong settings.
    std::optional<mm::libresthelper::settings> made_for;
    // Keeps a copy of the settings and then builds the real transport, so the connection attempt
    // is a genuine one. The lambda refers to a local variable while the container is a fixture
    // member that outlives it, so the factory must not be called after the test body ends.
    container = container_with([&](mm::libresthelper::settings settings) {
        made_for = settings;
        return mm::libresthelper::create_rest(settings);
    });
    EXPECT_THROW(connect(), rx::exception);
    ASSERT_TRUE(made_for.has_value());
    const auto& proxy = made_for->proxy;
    ASSERT_TRUE(proxy.has_value());
    EXPECT_EQ(proxy->host, "127.0.0.1");
    // The block holds the port as the text "1"; the transport gets it as a number.
    EXPECT_EQ(proxy->port, 1);
    EXPECT_EQ(proxy->user, "proxy-user");
    EXPECT_EQ(proxy->password, "proxy-pass");
    // The server is up and the credentials are right, so a client that ignored the proxy would
    // have connected and left requests here.
    EXPECT_TRUE(server.requests().empty());
}

// The client never switches certificate checks off: a service with a certificate that does not
// verify is refused before any request reaches it.
TEST(client_against_tls_server, an_unverifiable_certificate_is_refused) {
    // Declared before the server, so it is destroyed after it; the server is given the paths of
    // its files.
    const mm::test_peers::test_certificate certificate;
    fr::fake_redfish_server server{fr::server_options{
        .tree = small_tree(),
        .credentials = CREDENTIALS,
        .tls = fr::tls_files{certificate.certificate_path(), certificate.key_path()}}};
    auto block = block_for(server);
    // block_for() selects plain HTTP, which would make the connection fail for another reason than
    // the certificate.
    block.values["redfish_credentials_section.connection_group.protocol"] = "https";
    EXPECT_THROW(connect(container_with(), block), rx::request_failed);
    // The handshake fails before any HTTP is exchanged, so the credentials are not sent to the
    // unverified peer either.
    EXPECT_TRUE(server.requests().empty());
}

TEST(client_against_mockups, fragments_and_trailing_slashes_of_a_real_server) {
    const auto tree = std::filesystem::path{MODULE_MOCKUP_DIR} / "hpe-cray" / "XL675d_A100";
    // The mockups are optional: without them the test is reported as skipped instead of failed,
    // and the rest of its body does not run.
    if (!std::filesystem::exists(tree)) {
        GTEST_SKIP() << "no shared mockups";
    }
    fr::fake_redfish_server server{fr::server_options{.tree = tree, .credentials = CREDENTIALS}};
    const auto client = connect(container_with(), block_for(server));

    const auto power = client->get_resource_entry(std::string{"/redfish/v1/Chassis/1/Power/"});
    const auto entries = power->get_array_of_objects("PowerSupplies");
    ASSERT_EQ(entries.size(), 6U);
    for (const auto& entry : entries) {
        const auto link = entry->get_value_string("@odata\\.id");
        SCOPED_TRACE(link);
        const auto supply = client->get_resource_entry(link);
        ASSERT_NE(supply, nullptr);
        // Comparing the MemberId shows that the link led to the very supply it was taken from, not
        // to the whole Power document or to a neighbour.
        EXPECT_EQ(supply->get_value_string("MemberId"), entry->get_value_string("MemberId"));
    }
    const auto system = client->get_resource_entry(std::string{"/redfish/v1/Systems/1/"});
    EXPECT_NE(client->get_chassis_of(system), nullptr);
    EXPECT_EQ(client->get_all_drives_of(system).size(), 2U);
    const auto paths = server.requested_paths();
    // The Power document was asked for directly and then through six supply links, seven calls in
    // all, but may be fetched only once. The path is compared with its trailing slash, as the
    // mockup writes it.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/redfish/v1/Chassis/1/Power/"), 1);
}

}  // namespace
