/*
 * Drives the Redfish client against a fake transport that answers by path, then checks what was
 * requested, cached, logged, returned and raised. A fixture constructor registers the answers, a
 * test may replace some of them, and make_client then builds the client, whose constructor already
 * fetches the entry point and the service root. Answers those two fetches depend on must therefore
 * be registered before make_client runs. The derived fixtures add linked resources, drives, limits
 * and secrets on top of the same base. Transport and log are shared between fixture and client, so
 * a test reads them after the call to see what went out and in which order.
 */
#include <redfish/redfish_rest_client.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <libbase64/base64.hpp>
#include <libi18n/i18n_exception.hpp>
#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/parser_factories.hpp>
#include <libparser/exceptions.hpp>
#include <libresthelper/basic_authentication_provider.hpp>
#include <libresthelper/exceptions.hpp>
#include <nlohmann/json.hpp>
#include <redfish/exceptions.hpp>

#include "support/fake_transport.hpp"
#include "support/raises.hpp"
#include "support/recording_log.hpp"

namespace {

namespace mm = tarvolin::monitoring_modules;
namespace rf = mm::redfish;
using rf::testing::fake_transport;
using rf::testing::raises;
using rf::testing::recording_log;
using strings = std::vector<std::string>;

// The root has neither Storage nor Links, so tests also pass it as a resource that lacks both.
constexpr auto SERVICE_ROOT = R"({"@odata.id": "/redfish/v1/", "Name": "Root",
    "Systems": {"@odata.id": "/redfish/v1/Systems"}, "Chassis": {"@odata.id": "/redfish/v1/Chassis"}})";

// Base of all the fixtures here. Its answers are in place before a derived constructor or a test
// body runs, so registering the same path again replaces the answer for that test.
class client_test : public ::testing::Test {
protected:
    client_test() : transport{std::make_shared<fake_transport>()}, log{std::make_shared<recording_log>()} {
        // No answer is registered here for /redfish, the first path a client asks for. The fake
        // brings one of its own, which points v1 at this path.
        transport->json("/redfish/v1/", SERVICE_ROOT);
        transport->json("/redfish/v1/Systems", R"({"Members": [{"@odata.id": "/redfish/v1/Systems/1"}]})");
        transport->json("/redfish/v1/Chassis/1/Power",
                        R"({"PowerSupplies": [{"MemberId": "0", "Name": "PSU0"}, {"MemberId": "1", "Name": "PSU1"}]})");
    }

    // Builds the client and forgets the two entry-point requests.
    std::unique_ptr<rf::redfish_rest_client> make_client() {
        // The constructor sends two requests and may throw, in which case the clearing below does
        // not happen.
        auto client = std::make_unique<rf::redfish_rest_client>(transport, log);
        // Just the recordings are emptied. The client's cache still holds the entry point and the
        // service root, so asking for /redfish/v1/ afterwards sends nothing, and cache sizes in
        // the tests start from 2.
        transport->requested.clear();
        transport->requests.clear();
        log->lines.clear();
        return client;
    }

    // Held jointly with the client, so a test can register answers after the client exists and
    // still read the recordings once a call has thrown.
    std::shared_ptr<fake_transport> transport;
    std::shared_ptr<recording_log> log;
};

TEST_F(client_test, a_new_client_reads_the_entry_point_then_the_service_root) {
    const rf::redfish_rest_client client{transport, log};
    // The parentheses around the braced list are needed: the preprocessor does not treat braces as
    // grouping and would split the macro's arguments at the comma.
    EXPECT_EQ(transport->requested, (strings{"/redfish", "/redfish/v1/"}));
    EXPECT_EQ(client.base_path.get_url_encoded(), "/redfish/v1/");
    EXPECT_TRUE(client.base_path.encoded);
    ASSERT_NE(client.service_root, nullptr);
    EXPECT_EQ(client.service_root->get_value_string("Name"), "Root");
    EXPECT_EQ(client.cache.size(), 2U);
    // Two fetches with two lines each: requests at indexes 0 and 2, their answers at 1 and 3.
    ASSERT_EQ(log->lines.size(), 4U);
    EXPECT_EQ(log->lines[0].text, "Requesting: /redfish");
    EXPECT_EQ(log->lines[1].text, "Response: 200 OK\nbody:\n{\"v1\": \"/redfish/v1/\"}");
    EXPECT_EQ(log->lines[2].text, "Requesting: /redfish/v1/");
    for (const auto& line : log->lines) {
        EXPECT_EQ(line.level, mm::liblog::severity::debug);
    }
}

TEST_F(client_test, cached_paths_are_fetched_once_until_the_cache_is_emptied) {
    auto client = make_client();
    client->get_resource_entry(std::string{"/redfish/v1/"});
    // The root was cached while the client was being built, so this lookup sends no request.
    EXPECT_TRUE(transport->requested.empty());
    client->clear_cache();
    EXPECT_TRUE(client->cache.empty());
    // The client holds its service root apart from the cache. Calls that start from the root still
    // work after clear_cache, without another fetch.
    ASSERT_NE(client->service_root, nullptr);
    // The first of these two calls misses the emptied cache and fetches; the second finds the
    // entry again. One recorded request proves both.
    client->get_resource_entry(std::string{"/redfish/v1/"});
    client->get_resource_entry(std::string{"/redfish/v1/"});
    EXPECT_EQ(transport->requested, (strings{"/redfish/v1/"}));
}

TEST_F(client_test, relative_paths_are_taken_below_the_service_root) {
    auto client = make_client();
    // An empty path resolves to the base path itself and so is answered from the cache. "Systems"
    // below has no leading slash and becomes /redfish/v1/Systems.
    const auto root = client->get_resource_entry(std::string{});
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->get_value_string("Name"), "Root");
    EXPECT_TRUE(transport->requested.empty());
    client->get_resource_entry(std::string{"Systems"});
    EXPECT_EQ(transport->requested, (strings{"/redfish/v1/Systems"}));
}

TEST_F(client_test, the_query_is_dropped_from_the_request_and_the_key) {
    auto client = make_client();
    client->get_resource_entry(std::string{"/redfish/v1/Systems?$top=1"});
    // The first call asked with ?$top=1. This one finds its entry because the query is cut off
    // before the key is formed; a key that kept it would cause a second request.
    client->get_resource_entry(std::string{"/redfish/v1/Systems"});
    EXPECT_EQ(transport->requested, (strings{"/redfish/v1/Systems"}));
    ASSERT_EQ(transport->requests.size(), 1U);
    EXPECT_TRUE(transport->requests.front().variables.empty());
    // The key is the encoded path together with its encoded flag, so the lookup has to be built
    // with true.
    EXPECT_EQ(client->cache.count(mm::libresthelper::url_encoded_string{"/redfish/v1/Systems", true}), 1U);
}

TEST_F(client_test, fragments_into_one_resource_are_served_from_one_request) {
    auto client = make_client();
    // The fragment is written with a leading slash here and without one in the next call; both
    // forms select an element of PowerSupplies.
    const auto first = client->get_resource_entry(std::string{"/redfish/v1/Chassis/1/Power#/PowerSupplies/0"});
    const auto second = client->get_resource_entry(std::string{"/redfish/v1/Chassis/1/Power#PowerSupplies/1"});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->get_value_string("Name"), "PSU0");
    EXPECT_EQ(second->get_value_string("Name"), "PSU1");
    // A member that does not exist gives null, whereas an index past the end of an array raises.
    // Callers have to handle both. Neither case causes a request, as the whole resource is already
    // cached.
    EXPECT_EQ(client->get_resource_entry(std::string{"/redfish/v1/Chassis/1/Power#/Missing"}), nullptr);
    EXPECT_THROW(client->get_resource_entry(std::string{"/redfish/v1/Chassis/1/Power#/PowerSupplies/9"}),
                 mm::libjsonparser::exceptions::query_error);
    EXPECT_EQ(transport->requested, (strings{"/redfish/v1/Chassis/1/Power"}));
}

// A plain path and the same path with a query or fragment name one resource: one request, one
// cache entry, whichever comes first.
TEST_F(client_test, plain_paths_and_paths_with_a_fragment_share_their_resource) {
    // Besides an ordinary path, this covers a double leading slash, an escaped space with a
    // trailing slash, and the bare "/". Each is sent exactly as written: a leading slash means the
    // path is not put below the service root.
    for (const std::string path : {"/redfish/v1/Chassis/1/Power", "//redfish/v1/odd%20name/", "/"}) {
        for (const bool plain_first : {true, false}) {
            SCOPED_TRACE(path + (plain_first ? ", plain first" : ", fragment first"));
            transport->json(path, R"({"PowerSupplies": [{"Name": "PSU0"}]})");
            auto client = make_client();
            // Removes the two entries left from construction, so that the size of 1 checked below
            // counts this resource alone.
            client->clear_cache();
            const std::string with_fragment = path + "?a=b#/PowerSupplies/0";
            const auto first = client->get_resource_entry(plain_first ? path : with_fragment);
            const auto second = client->get_resource_entry(plain_first ? with_fragment : path);
            // Sorts the two results by what they are, not by when they were fetched. With
            // plain_first false, the first call returned the supply and the second the whole
            // document.
            const auto& whole = plain_first ? first : second;
            const auto& supply = plain_first ? second : first;
            ASSERT_NE(whole, nullptr);
            ASSERT_NE(supply, nullptr);
            EXPECT_EQ(supply->get_value_string("Name"), "PSU0");
            // Readers address nested values with dots, so PowerSupplies.0.Name here reaches the
            // same value as the fragment /PowerSupplies/0 followed by Name.
            EXPECT_EQ(whole->get_value_string("PowerSupplies.0.Name"), "PSU0");
            EXPECT_EQ(transport->requested, (strings{path}));
            EXPECT_EQ(client->cache.size(), 1U);
        }
    }
}

TEST_F(client_test, returned_documents_outlive_the_cache) {
    auto client = make_client();
    // The result is one element of a larger cached document. It has to remain readable after the
    // cache lets go of that document, so it may not merely point into something the cache alone
    // owns.
    const auto supply = client->get_resource_entry(std::string{"/redfish/v1/Chassis/1/Power#/PowerSupplies/1"});
    client->clear_cache();
    EXPECT_EQ(supply->get_value_string("MemberId"), "1");
}

TEST_F(client_test, a_path_the_url_parser_refuses_raises_invalid_url) {
    auto client = make_client();
    // The backslash makes the URL parser refuse the path. This happens before anything is sent,
    // hence the empty request list.
    EXPECT_THROW(client->get_resource_entry(std::string{"/redfish/v1/a\\b"}),
                 mm::libresthelper::exceptions::invalid_url);
    EXPECT_TRUE(transport->requested.empty());
}

// What a refused answer raises, and that nothing of it is cached.
TEST_F(client_test, refused_answers_raise_and_are_tried_again) {
    // One answer the client must refuse. The check receives the caught exception, so a case can
    // test its type through raises or look inside it as the last case does.
    struct refusal_case {
        std::string name;
        int status;
        std::string content_type;
        std::string body;
        std::function<void(const std::exception_ptr&)> check;
    };
    const std::vector<refusal_case> cases{
        {"404", 404, "application/json", R"({"error": {}})", raises<mm::libresthelper::exceptions::not_found>()},
        {"500", 500, "application/json", "{}", raises<mm::libresthelper::exceptions::request_failed>()},
        {"html", 200, "text/html", "<html></html>", raises<mm::libjsonparser::exceptions::invalid_content_type>()},
        {"not json", 200, "application/json", "{", raises<mm::libjsonparser::exceptions::parse_error>()},
        {"array", 200, "application/json", "[1]", raises<mm::libparser::exceptions::unexpected_type_error>()},
        {"empty object", 200, "application/json", "{}",
         [](const std::exception_ptr& e) {
             try {
                 // An exception of another type is not caught here; it leaves the check and fails
                 // the test.
                 std::rethrow_exception(e);
             } catch (const rf::exceptions::resource_invalid& invalid) {
                 // The transport form carries the message key and, in brackets, its argument: the
                 // path that was asked for.
                 EXPECT_EQ(invalid.i18n_what().transport_form, "#:error.resource_invalid[/redfish/v1/Broken]");
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new client, so the request list, the log and the cache hold nothing
        // from the case before.
        auto client = make_client();
        transport->reply("/redfish/v1/Broken", c.status, c.body, c.content_type);
        // The second attempt shows that a refusal is not remembered: had the first left a cache
        // entry, the path would be listed once below instead of twice.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::exception_ptr error;
            try {
                client->get_resource_entry(std::string{"/redfish/v1/Broken"});
            } catch (...) {
                error = std::current_exception();
            }
            // Rethrowing an empty exception_ptr is undefined behaviour, so the case ends here if
            // nothing was raised.
            ASSERT_TRUE(error);
            c.check(error);
        }
        EXPECT_EQ(transport->requested, (strings{"/redfish/v1/Broken", "/redfish/v1/Broken"}));
        EXPECT_EQ(client->cache.size(), 2U);  // the entry point and the service root
        // Every answer that arrived was logged before it was judged.
        ASSERT_EQ(log->lines.size(), 4U);
        // rfind with start position 0 can match at the beginning only, which makes this a prefix
        // test. For the first case the line must start with "Response: 404 ".
        EXPECT_EQ(log->lines[1].text.rfind("Response: " + std::to_string(c.status) + " ", 0), 0U);
    }
}

TEST_F(client_test, transport_errors_pass_to_the_caller) {
    auto client = make_client();
    transport->fail("/redfish/v1/Slow", mm::libresthelper::exceptions::request_timeout("Timeout was reached"));
    EXPECT_THROW(client->get_resource_entry(std::string{"/redfish/v1/Slow"}),
                 mm::libresthelper::exceptions::request_timeout);
    // No answer arrived, so there is a request line and no response line to go with it.
    EXPECT_EQ(log->texts(), (strings{"Requesting: /redfish/v1/Slow"}));
}

TEST_F(client_test, the_entry_point_needs_v1) {
    // Takes the place of the fake's own entry point. Without v1 the client has no base path: its
    // constructor throws after one request and the service root is not asked for.
    transport->json("/redfish", R"({"v2": "/redfish/v2/"})");
    EXPECT_THROW((rf::redfish_rest_client{transport, log}), mm::libparser::exceptions::empty_result);
    EXPECT_EQ(transport->requested, (strings{"/redfish"}));
}

// A service is found by reading the named member of a resource and following its @odata.id.
TEST_F(client_test, named_services_follow_the_members_link) {
    // Three shapes of a member: one with a link, one that is an empty object, and one with content
    // but no link. They give a document, null and an exception in turn.
    transport->json("/redfish/v1/Systems/1", R"({"Storage": {"@odata.id": "/redfish/v1/Systems/1/Storage"},
        "SimpleStorage": {}, "Volumes": {"Name": "no link"}})");
    transport->json("/redfish/v1/Systems/1/Storage", R"({"Name": "Storage collection"})");
    auto client = make_client();
    const auto system = client->get_resource_entry(std::string{"/redfish/v1/Systems/1"});
    const auto storage = client->get_storage_of(system);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->get_value_string("Name"), "Storage collection");
    EXPECT_EQ(client->get_simple_storage_of(system), nullptr);  // an empty member is absent
    EXPECT_EQ(client->get_service_of("Missing", system), nullptr);
    // A null resource gives null, so the result of one lookup can be handed to the next without a
    // check in between.
    EXPECT_EQ(client->get_service_of("Storage", nullptr), nullptr);
    EXPECT_THROW(client->get_volumes_of(system), mm::libparser::exceptions::empty_result);
    // Starts from the client's stored service root. The request list below accordingly shows no
    // second fetch of the root, and nothing was sent for the members that gave null or raised.
    ASSERT_NE(client->get_systems_service(), nullptr);
    EXPECT_EQ(transport->requested,
              (strings{"/redfish/v1/Systems/1", "/redfish/v1/Systems/1/Storage", "/redfish/v1/Systems"}));
}

// Unlike the lookups that return null for a missing service, these two raise, so their callers can
// use the result at once.
TEST_F(client_test, systems_and_thermal_are_never_null) {
    // Must replace the root before make_client, because the client reads it once during
    // construction.
    transport->json("/redfish/v1/", R"({"Name": "Root without systems"})");
    transport->json("/redfish/v1/Chassis/1", R"({"Id": "1"})");
    // The link is present and its resource can be fetched, but the fragment selects nothing, so
    // following it gives null.
    transport->json("/redfish/v1/Chassis/2", R"({"Thermal": {"@odata.id": "/redfish/v1/Chassis/1/Power#/Missing"}})");
    auto client = make_client();
    try {
        client->get_systems_service();
        ADD_FAILURE() << "nothing raised";
    } catch (const rf::exceptions::service_not_found_in& e) {
        EXPECT_STREQ(e.what(), "No 'Systems' service found in Redfish root service.");
    }
    try {
        client->get_thermal_of(client->get_resource_entry(std::string{"/redfish/v1/Chassis/1"}));
        ADD_FAILURE() << "nothing raised";
    } catch (const rf::exceptions::service_not_found_in& e) {
        EXPECT_STREQ(e.what(), "No 'Thermal' service found in Redfish chassis.");
    }
    // A link whose fragment names nothing is as good as no link.
    EXPECT_THROW(client->get_thermal_of(client->get_resource_entry(std::string{"/redfish/v1/Chassis/2"})),
                 rf::exceptions::service_not_found_in);
}

// The chassis is reached through Links.Chassis, of which the first entry is taken. An empty list
// and a missing Links both give null.
TEST_F(client_test, links_name_the_first_chassis) {
    // The second chassis has no answer registered and must not appear among the requests, which
    // shows that the list is not followed past its first entry.
    transport->json("/redfish/v1/Systems/1", R"({"Links": {"Chassis": [{"@odata.id": "/redfish/v1/Chassis/1"},
        {"@odata.id": "/redfish/v1/Chassis/2"}]}})");
    transport->json("/redfish/v1/Systems/2", R"({"Links": {"Chassis": []}})");
    transport->json("/redfish/v1/Systems/3", R"({"Id": "3"})");
    transport->json("/redfish/v1/Chassis/1", R"({"Id": "C1"})");
    auto client = make_client();
    const auto chassis = client->get_chassis_of(client->get_resource_entry(std::string{"/redfish/v1/Systems/1"}));
    ASSERT_NE(chassis, nullptr);
    EXPECT_EQ(chassis->get_value_string("Id"), "C1");
    EXPECT_EQ(client->get_chassis_of(client->get_resource_entry(std::string{"/redfish/v1/Systems/2"})), nullptr);
    EXPECT_EQ(client->get_chassis_of(client->get_resource_entry(std::string{"/redfish/v1/Systems/3"})), nullptr);
    EXPECT_EQ(client->get_links_of(nullptr), nullptr);
    EXPECT_EQ(transport->requested, (strings{"/redfish/v1/Systems/1", "/redfish/v1/Chassis/1", "/redfish/v1/Systems/2",
                                             "/redfish/v1/Systems/3"}));
}

// One system whose lists cover the ways a linked entry can turn out: found, refused by the server,
// selecting nothing, or not in a list at all.
class linked_resources_test : public client_test {
protected:
    linked_resources_test() {
        // CooledBy fails in the middle, at fan 2, so a test can see whether the entries after it
        // are still read. All of PoweredBy points into one resource. PCIeDevices is an object
        // where a list is expected.
        transport->json("/redfish/v1/Systems/1", R"({"Links": {
            "CooledBy": [{"@odata.id": "/redfish/v1/Fans/1"}, {"@odata.id": "/redfish/v1/Fans/2"},
                         {"@odata.id": "/redfish/v1/Fans/3"}],
            "PoweredBy": [{"@odata.id": "/redfish/v1/Chassis/1/Power#/PowerSupplies/0"},
                          {"@odata.id": "/redfish/v1/Chassis/1/Power#/PowerSupplies/7"},
                          {"@odata.id": "/redfish/v1/Chassis/1/Power#/Missing"},
                          {"@odata.id": "/redfish/v1/Chassis/1/Power#/PowerSupplies/1"}],
            "PCIeDevices": {"@odata.id": "/redfish/v1/Devices"}}})");
        transport->json("/redfish/v1/Fans/1", R"({"Name": "Fan1"})");
        transport->reply("/redfish/v1/Fans/2", 404, "{}");
        transport->json("/redfish/v1/Fans/3", R"({"Name": "Fan3"})");
    }

    // Keeps the order of the documents and reads each one without a null check, so it relies on
    // the client leaving null entries out of its result.
    static strings names(const rf::redfish_rest_client::documents& documents) {
        strings result;
        for (const auto& d : documents) {
            result.push_back(d->get_value_string("Name"));
        }
        return result;
    }
};

TEST_F(linked_resources_test, a_failing_entry_is_recorded_and_skipped_or_ends_the_call) {
    auto client = make_client();
    const auto system = client->get_resource_entry(std::string{"/redfish/v1/Systems/1"});
    std::vector<std::exception_ptr> errors;
    // With false, a failing entry is stored in errors and the loop goes on. Fan 2 answers 404, so
    // the result is fans 1 and 3 with one stored error.
    EXPECT_EQ(names(client->get_linked_resources(system, "CooledBy", false, &errors)), (strings{"Fan1", "Fan3"}));
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_THROW(std::rethrow_exception(errors.front()), mm::libresthelper::exceptions::not_found);

    errors.clear();
    // With true, the same failure is stored first and then ends the call, so the caller gets it
    // both ways. The size of 1 below also shows that it is stored once.
    EXPECT_THROW(client->get_linked_resources(system, "CooledBy", true, &errors),
                 mm::libresthelper::exceptions::not_found);
    EXPECT_EQ(errors.size(), 1U);
    // The named accessor takes no flag and behaves like true: one unreachable fan ends the whole
    // call.
    EXPECT_THROW(client->get_cooledby_of(system), mm::libresthelper::exceptions::not_found);
    // Fans 1 and 3 came from the cache; fan 2 was asked for on every call.
    EXPECT_EQ(transport->requested, (strings{"/redfish/v1/Systems/1", "/redfish/v1/Fans/1", "/redfish/v1/Fans/2",
                                             "/redfish/v1/Fans/3", "/redfish/v1/Fans/2", "/redfish/v1/Fans/2"}));
}

TEST_F(linked_resources_test, entries_resolving_to_nothing_are_dropped) {
    auto client = make_client();
    const auto system = client->get_resource_entry(std::string{"/redfish/v1/Systems/1"});
    std::vector<std::exception_ptr> errors;
    // Traced over the four links: index 0 gives PSU0, index 7 lies beyond the array and is
    // recorded as an error, Missing gives null and is dropped without an error, and index 1 gives
    // PSU1. All four share one fetch of the Power resource.
    const auto supplies = client->get_linked_resources(system, "PoweredBy", false, &errors);
    EXPECT_EQ(names(supplies), (strings{"PSU0", "PSU1"}));
    ASSERT_EQ(errors.size(), 1U);  // the index beyond the array
    EXPECT_THROW(std::rethrow_exception(errors.front()), mm::libjsonparser::exceptions::query_error);
    EXPECT_EQ(transport->requested, (strings{"/redfish/v1/Systems/1", "/redfish/v1/Chassis/1/Power"}));
}

TEST_F(linked_resources_test, missing_lists_give_nothing_and_wrong_shapes_raise_before_any_fetch) {
    auto client = make_client();
    const auto system = client->get_resource_entry(std::string{"/redfish/v1/Systems/1"});
    // A list that is absent is an empty result and no failure, even with true. The error list may
    // be null.
    EXPECT_TRUE(client->get_linked_resources(system, "Drives", true, nullptr).empty());
    EXPECT_TRUE(client->get_linked_resources(client->service_root, "CooledBy", true, nullptr).empty());
    // The shape is checked before any link is followed, so /redfish/v1/Devices is not among the
    // requests.
    EXPECT_THROW(client->get_pcie_devices_of(system), mm::libparser::exceptions::unexpected_type_error);
    EXPECT_EQ(transport->requested, (strings{"/redfish/v1/Systems/1"}));
}

// A system with both kinds of storage. Storage links to its drives, which are fetched one by one,
// while SimpleStorage holds its devices inline and costs no request per device.
class drives_test : public client_test {
protected:
    drives_test() {
        transport->json("/redfish/v1/Systems/1", R"({
            "Storage": {"@odata.id": "/redfish/v1/Systems/1/Storage"},
            "SimpleStorage": {"@odata.id": "/redfish/v1/Systems/1/SimpleStorage"}})");
        // The second member's fragment selects nothing. It has to be passed over without stopping
        // the drives of the first member.
        transport->json("/redfish/v1/Systems/1/Storage", R"({"Members": [
            {"@odata.id": "/redfish/v1/Systems/1/Storage/1"},
            {"@odata.id": "/redfish/v1/Systems/1/Storage/1#/Missing"}]})");
        // One link for each outcome: a drive that answers, a 404, a timeout on a link ending in a
        // slash, and a fragment that selects nothing.
        transport->json("/redfish/v1/Systems/1/Storage/1", R"({"Drives": [
            {"@odata.id": "/redfish/v1/Systems/1/Storage/1/Drives/Disk.Bay.0"},
            {"@odata.id": "/redfish/v1/Systems/1/Storage/1/Drives/Disk.Bay.4"},
            {"@odata.id": "/redfish/v1/Systems/1/Storage/1/Drives/Disk.Bay.5/"},
            {"@odata.id": "/redfish/v1/Systems/1/Storage/1/Drives/Disk.Bay.0#/Missing"}]})");
        transport->json("/redfish/v1/Systems/1/Storage/1/Drives/Disk.Bay.0", R"({"Name": "Drive 0"})");
        transport->reply("/redfish/v1/Systems/1/Storage/1/Drives/Disk.Bay.4", 404, "{}");
        transport->fail("/redfish/v1/Systems/1/Storage/1/Drives/Disk.Bay.5/",
                        mm::libresthelper::exceptions::request_timeout("Operation timed out"));
        transport->json("/redfish/v1/Systems/1/SimpleStorage", R"({"Members": [
            {"@odata.id": "/redfish/v1/Systems/1/SimpleStorage/1"}]})");
        transport->json("/redfish/v1/Systems/1/SimpleStorage/1",
                        R"({"Devices": [{"Name": "Simple 0"}, {"Name": "Simple 1"}]})");
    }
};

TEST_F(drives_test, drives_of_storage_then_simple_storage_with_substitutes_for_failed_requests) {
    auto client = make_client();
    const auto drives = client->get_all_drives_of(client->get_resource_entry(std::string{"/redfish/v1/Systems/1"}));
    // Four drive links less the one that selects nothing make three, two of them substitutes, and
    // the two simple devices make five.
    ASSERT_EQ(drives.size(), 5U);
    // The fallback "-" tells a missing label from an empty one, which a plain read with an empty
    // default would not.
    const auto label = [](const auto& drive) {
        return drive->get_value_string_or("PhysicalLocation.PartLocation.ServiceLabel", "-");
    };
    EXPECT_EQ(drives[0]->get_value_string("Name"), "Drive 0");
    EXPECT_EQ(label(drives[1]), "Disk.Bay.4");
    // The substitute holds nothing but a label, taken from the text after the last slash of the
    // link, so a failed drive can still be told apart by its bay.
    EXPECT_EQ(drives[1]->str(), R"({"PhysicalLocation":{"PartLocation":{"ServiceLabel":"Disk.Bay.4"}}})");
    // A link that ends in "/" leaves an empty last piece: the label is empty.
    EXPECT_EQ(drives[2]->str(), R"({"PhysicalLocation":{"PartLocation":{"ServiceLabel":""}}})");
    EXPECT_EQ(drives[3]->get_value_string("Name"), "Simple 0");
    EXPECT_EQ(drives[4]->get_value_string("Name"), "Simple 1");
    EXPECT_EQ(transport->requested,
              (strings{"/redfish/v1/Systems/1", "/redfish/v1/Systems/1/Storage", "/redfish/v1/Systems/1/Storage/1",
                       "/redfish/v1/Systems/1/Storage/1/Drives/Disk.Bay.0",
                       "/redfish/v1/Systems/1/Storage/1/Drives/Disk.Bay.4",
                       "/redfish/v1/Systems/1/Storage/1/Drives/Disk.Bay.5/", "/redfish/v1/Systems/1/SimpleStorage",
                       "/redfish/v1/Systems/1/SimpleStorage/1"}));
}

// A 404 or a timeout concerns one drive and gets a substitute. A refused connection is not
// tolerated that way and must reach the caller.
TEST_F(drives_test, a_drive_that_cannot_be_reached_ends_the_call) {
    // Replaces the 404 registered by the fixture for the same drive; the other answers stay, so
    // this drive alone changes the outcome.
    transport->fail("/redfish/v1/Systems/1/Storage/1/Drives/Disk.Bay.4",
                    mm::libresthelper::exceptions::connection_failed("Connection refused"));
    auto client = make_client();
    EXPECT_THROW(client->get_all_drives_of(client->get_resource_entry(std::string{"/redfish/v1/Systems/1"})),
                 mm::libresthelper::exceptions::connection_failed);
}

TEST_F(drives_test, a_label_with_json_syntax_stays_a_text) {
    transport->json("/redfish/v1/Systems/1/Storage/1",
                    R"({"Drives": [{"@odata.id": "/redfish/v1/Systems/1/Storage/1/Drives/x\"},\"y"}]})");
    transport->reply("/redfish/v1/Systems/1/Storage/1/Drives/x\"},\"y", 404, "{}");
    // Leaves out SimpleStorage, so the substitute is the one drive in the result.
    transport->json("/redfish/v1/Systems/1", R"({"Storage": {"@odata.id": "/redfish/v1/Systems/1/Storage"}})");
    auto client = make_client();
    const auto drives = client->get_all_drives_of(client->get_resource_entry(std::string{"/redfish/v1/Systems/1"}));
    ASSERT_EQ(drives.size(), 1U);
    EXPECT_EQ(drives[0]->get_value_string("PhysicalLocation.PartLocation.ServiceLabel"), "x\"},\"y");
}

TEST_F(drives_test, a_system_without_storage_has_no_drives) {
    auto client = make_client();
    // The root has neither storage member, so there is no link to follow and the list is empty,
    // not an error.
    EXPECT_TRUE(client->get_all_drives_of(client->service_root).empty());
    EXPECT_TRUE(transport->requested.empty());
}

// A client held to limits, over a system whose fans and drives are the same three parts; the
// second part is large. Sizes are the parser's own, whatever it estimates.
class client_limits_test : public client_test {
protected:
    client_limits_test() {
        transport->json("/redfish/v1/Systems/1", R"({"Storage": {"@odata.id": "/redfish/v1/Systems/1/Storage"},
            "Links": {"CooledBy": [{"@odata.id": "/redfish/v1/Parts/1"}, {"@odata.id": "/redfish/v1/Parts/2"},
                                   {"@odata.id": "/redfish/v1/Parts/3"}]}})");
        // The path to the parts differs between the two uses: fans hang directly on the system,
        // while drives take two more requests, for the storage collection and its member.
        transport->json("/redfish/v1/Systems/1/Storage", R"({"Members": [{"@odata.id": "/redfish/v1/Storage/1"}]})");
        transport->json("/redfish/v1/Storage/1", R"({"Drives": [{"@odata.id": "/redfish/v1/Parts/1"},
            {"@odata.id": "/redfish/v1/Parts/2"}, {"@odata.id": "/redfish/v1/Parts/3"}]})");
        transport->json("/redfish/v1/Parts/1", R"({"Name": "Part 1"})");
        transport->json("/redfish/v1/Parts/2", nlohmann::json{{"Name", std::string(large_part_bytes, 'x')}}.dump());
        transport->json("/redfish/v1/Parts/3", R"({"Name": "Part 3"})");
        transport->reply("/redfish/v1/Missing", 404, "{}");
    }

    // Hides the base version, which takes no limits. The two requests of the constructor count
    // against the limits given here. If a limit stops the constructor, the request list is not
    // cleared and still shows what was sent.
    std::unique_ptr<rf::redfish_rest_client> make_client(rf::call_limits limits) {
        auto client = std::make_unique<rf::redfish_rest_client>(transport, log, limits);
        transport->requested.clear();
        return client;
    }

    // Measures a registered answer by parsing its body the way the client's budget counts it, so a
    // test can set an exact limit without fixed numbers. The path must have an answer, since at()
    // throws otherwise.
    std::size_t parsed_size_of(const std::string& path) {
        return mm::libjsonparser::create_jsonpointer_parser(transport->answers.at(path)().body)->parsed_size();
    }

    // Costs one request on a new client, which counts towards its limit.
    rf::redfish_rest_client::document system_of(rf::redfish_rest_client& client) {
        return client.get_resource_entry(std::string{"/redfish/v1/Systems/1"});
    }

    // Large enough that half of it, 50,000 bytes, leaves room for all the small documents but not
    // for part 2.
    static constexpr std::size_t large_part_bytes = 100'000;
};

TEST_F(client_limits_test, a_document_that_would_pass_the_budget_is_refused_and_not_kept) {
    // The exact sum of the first three documents. Reaching the budget is allowed and passing it is
    // not: part 1 fits to the last byte, and then any further document is too much.
    const auto budget =
        parsed_size_of("/redfish") + parsed_size_of("/redfish/v1/") + parsed_size_of("/redfish/v1/Parts/1");
    auto client = make_client({.document_bytes = budget});
    client->get_resource_entry(std::string{"/redfish/v1/Parts/1"});
    EXPECT_EQ(client->kept_bytes(), budget);
    try {
        client->get_resource_entry(std::string{"/redfish/v1/Parts/3"});
        ADD_FAILURE() << "no error";
    } catch (const rf::exceptions::memory_limit_exceeded& error) {
        EXPECT_EQ(error.i18n_what().transport_form, "#:error.memory_limit_exceeded[" + std::to_string(budget) + "]");
    }
    // The refused document leaves no trace: neither the byte count nor the cache changed. The 3
    // entries are the entry point, the service root and part 1.
    EXPECT_EQ(client->kept_bytes(), budget);
    EXPECT_EQ(client->cache.size(), 3U);
    // What it keeps is still served; after clear_cache the budget is free again.
    client->get_resource_entry(std::string{"/redfish/v1/Parts/1"});
    client->clear_cache();
    EXPECT_EQ(client->kept_bytes(), 0U);
    client->get_resource_entry(std::string{"/redfish/v1/Parts/3"});
    // Part 3 is listed twice: its size is known only once the answer has arrived, so the refused
    // attempt was sent as well. The repeated read of part 1 is not listed.
    EXPECT_EQ(transport->requested, (strings{"/redfish/v1/Parts/1", "/redfish/v1/Parts/3", "/redfish/v1/Parts/3"}));
}

TEST_F(client_limits_test, the_entry_point_counts_against_both_limits) {
    // The budget is used up by /redfish alone, so the service root is fetched and then refused.
    // With one request allowed, as below, the root is refused before it is sent.
    EXPECT_THROW(make_client({.document_bytes = parsed_size_of("/redfish")}), rf::exceptions::memory_limit_exceeded);
    EXPECT_THROW(make_client({.requests = 1}), rf::exceptions::request_limit_exceeded);
    // Both constructors threw before make_client could clear the list, so it holds the requests of
    // both clients: two from the first and one from the second.
    EXPECT_EQ(transport->requested, (strings{"/redfish", "/redfish/v1/", "/redfish"}));
}

TEST_F(client_limits_test, requests_past_the_limit_are_not_sent_until_the_next_call) {
    // Two of the four requests go to construction, the third to the missing resource and the
    // fourth to part 1. Part 3 would be the fifth.
    auto client = make_client({.requests = 4});
    // A failed fetch was sent too.
    EXPECT_THROW(client->get_resource_entry(std::string{"/redfish/v1/Missing"}),
                 mm::libresthelper::exceptions::not_found);
    client->get_resource_entry(std::string{"/redfish/v1/Parts/1"});
    EXPECT_EQ(client->requests_sent(), 4U);
    try {
        client->get_resource_entry(std::string{"/redfish/v1/Parts/3"});
        ADD_FAILURE() << "no error";
    } catch (const rf::exceptions::request_limit_exceeded& error) {
        EXPECT_EQ(error.i18n_what().transport_form, "#:error.request_limit_exceeded[4]");
    }
    // Answers from the cache are free.
    client->get_resource_entry(std::string{"/redfish/v1/Parts/1"});
    EXPECT_EQ(transport->requested, (strings{"/redfish/v1/Missing", "/redfish/v1/Parts/1"}));
    // Starts a new allowance: the request count returns to 0 and the cache is emptied with it, so
    // later reads are fetched again and counted again.
    client->start_call();
    EXPECT_EQ(client->requests_sent(), 0U);
    EXPECT_TRUE(client->cache.empty());
    client->get_resource_entry(std::string{"/redfish/v1/Parts/3"});
    EXPECT_EQ(client->requests_sent(), 1U);
}

// The calls that take a failing linked resource for a partial answer: a limit reached on the way
// ends them all the same, and is recorded nowhere.
TEST_F(client_limits_test, a_limit_ends_the_calls_that_tolerate_failing_resources) {
    using call =
        std::function<rf::redfish_rest_client::documents(rf::redfish_rest_client&, std::vector<std::exception_ptr>&)>;
    const std::vector<std::pair<std::string, call>> calls{
        {"linked resources, skipping failures",
         [this](auto& client, auto& errors) {
             return client.get_linked_resources(system_of(client), "CooledBy", false, &errors);
         }},
        {"all drives, substituting failed requests",
         [this](auto& client, auto&) {
             return client.get_all_drives_of(system_of(client));
         }},
    };
    for (const auto& [name, run] : calls) {
        SCOPED_TRACE(name);
        // The requests sent before the second part, counted on a client without limits.
        std::vector<std::exception_ptr> errors;
        // A trial run without limits, made to learn the order of requests. make_client has dropped
        // the two construction requests, so the positions found below count from the first request
        // of the call.
        run(*make_client({}), errors);
        const auto before_large_part =
            std::find(transport->requested.begin(), transport->requested.end(), "/redfish/v1/Parts/2") -
            transport->requested.begin();
        // The first limit has no room for part 2 once it arrives; the second stops the request for
        // it. For the fans, the system and part 1 come before it, so the limit is 2 + 2 = 4. For
        // the drives, four requests come before it, which gives 6.
        const std::vector<rf::call_limits> limits{{.document_bytes = large_part_bytes / 2},
                                                  {.requests = 2 + static_cast<std::size_t>(before_large_part)}};
        for (const auto& limit : limits) {
            errors.clear();
            auto client = make_client(limit);
            // The common base type is named because the two limits raise different exceptions.
            // EXPECT_THROW accepts types derived from the one given.
            EXPECT_THROW(run(*client, errors), rf::exceptions::call_limit_exceeded);
            EXPECT_TRUE(errors.empty());
            // Part 3 comes after the large part, so a request for it would mean the call had gone
            // on.
            EXPECT_EQ(std::count(transport->requested.begin(), transport->requested.end(), "/redfish/v1/Parts/3"), 0);
        }
    }
}

// A client whose transport holds a credential and a proxy password, against a server that echoes
// them: what the logs and errors quote of its answers is masked, what the readers read is not.
class client_secrets_test : public client_test {
protected:
    // Runs before any test body calls make_client, so each client is built on a transport that
    // already has both secrets.
    client_secrets_test() {
        transport->rest_settings.authentication =
            std::make_shared<mm::libresthelper::basic_authentication_provider>("monitor", password);
        transport->rest_settings.proxy = mm::libresthelper::proxy_settings{"proxy", 3128, "proxy-user", "proxy-pw"};
    }

    // No piece of a secret longer than the shortest one (the proxy password, 8 bytes) in the text.
    void expect_no_secret(const std::string& text) const {
        // JSON text holds the password with its quote and backslash escaped. That form differs
        // from the raw one and has to be looked for separately.
        const std::string escaped_password = R"(s3\"cr\\et)";
        for (const auto& secret : {token, std::string{password}, escaped_password, std::string{"proxy-pw"}}) {
            // Slides a window of 8 characters over the secret, so a partly masked one is caught
            // too. The 10-character escaped password gives 3 windows. Writing at + 8 <= size also
            // avoids an unsigned underflow for shorter secrets.
            for (std::size_t at = 0; at + 8 <= secret.size(); ++at) {
                EXPECT_EQ(text.find(secret.substr(at, 8)), std::string::npos) << text;
            }
        }
    }

    // What a request for the path raised, as its English text; empty when it raised nothing.
    std::string error_of(rf::redfish_rest_client& client, const std::string& path) {
        try {
            client.get_resource_entry(path);
        } catch (const mm::libi18n::i18n_exception& error) {
            // The transport form is a second text that can quote the answer, so it is checked here
            // while the caller examines the English one.
            expect_no_secret(error.i18n_what().transport_form);
            return error.what();
        }
        return {};
    }

    static constexpr auto password = R"(s3"cr\et)";
    // The credential as basic authentication puts it in the header: user, colon and password in
    // base64. The user name has to match the one given to the provider above.
    const std::string token = mm::libbase64::encode(std::string{"monitor:"} + password);
};

TEST_F(client_secrets_test, log_lines_quote_an_echoed_credential_masked_and_documents_keep_it) {
    // Echoes the three secrets in their different settings: the token inside a header line, the
    // password as a JSON value that dump() escapes, and the proxy password as it is.
    const nlohmann::json echo{{"Head", "GET /redfish/v1/Echo HTTP/1.1\r\nAuthorization: Basic " + token + "\r\n"},
                              {"Password", password},
                              {"Proxy", "proxy-pw"}};
    transport->json("/redfish/v1/Echo", echo.dump());
    transport->reply("/redfish/v1/Refused", 401, echo.dump());
    transport->json("/redfish/v1/" + token, "{\"Id\": \"1\"}");
    auto client = make_client();
    const auto document = client->get_resource_entry(std::string{"/redfish/v1/Echo"});
    // Masking applies to what is quoted in logs and errors. The document keeps the real value, as
    // a reader may need it.
    EXPECT_EQ(document->get_value_string("Password"), password);
    EXPECT_THROW(client->get_resource_entry(std::string{"/redfish/v1/Refused"}),
                 mm::libresthelper::exceptions::authentication_failed);
    client->get_resource_entry("/redfish/v1/" + token);
    const auto lines = log->texts();
    // Three requests with an answer each. The 401 answer is logged too, with its body, before the
    // exception is raised.
    ASSERT_EQ(lines.size(), 6U);
    for (const auto& line : lines) {
        expect_no_secret(line);
    }
    // The raw string matches a backslash followed by a letter, not a line break, because the log
    // quotes the body with its JSON escapes.
    EXPECT_NE(lines[1].find(R"(Authorization: Basic ********\r\n)"), std::string::npos) << lines[1];
    // nlohmann::json orders object keys by name, so Password is directly followed by Proxy and the
    // pair can be matched as one text.
    EXPECT_NE(lines[1].find(R"("Password":"********","Proxy":"********")"), std::string::npos) << lines[1];
    // The mask also covers a secret that is part of the requested path.
    EXPECT_EQ(lines[4], "Requesting: /redfish/v1/********");
}

TEST_F(client_secrets_test, errors_that_quote_an_answer_quote_it_masked) {
    struct error_case {
        std::string name;
        std::string content_type;
        std::string body;
        std::string error;  // the English text's start
    };
    // Checked on its own because the reason and position come before it in the message, and the
    // case below compares the beginning alone.
    const std::string masked_excerpt = R"(last read: '"Authorization: Basic ********)";
    const std::vector<error_case> cases{
        {"the Content-Type", "text/html; echo=" + token, "{}",
         "Invalid Content-Type: REST response did return unsupported Content-Type 'text/html; echo=********'."},
        {"an excerpt of a body that is no JSON", "application/json",
         "{\"Head\": \"Authorization: Basic " + token + "\x01\"}",
         "The received JSON data could not be parsed. [json.exception.parse_error.101]"},
        {"a body whose fault lies inside the secret", "application/json",
         std::string{"{\"Password\": \""} + password + "\"}",
         "The received JSON data could not be parsed. [json.exception.parse_error.101] parse error at line 1, column "
         "18: syntax error while parsing object - invalid literal; last read: '\"********'; expected '}'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport->reply("/redfish/v1/Broken", 200, c.body, c.content_type);
        auto client = make_client();
        const auto error = error_of(*client, "/redfish/v1/Broken");
        // Compares the start of the message only, so a case may give a shorter text than the full
        // error.
        EXPECT_EQ(error.rfind(c.error, 0), 0U) << error;
        if (c.name == "an excerpt of a body that is no JSON") {
            EXPECT_NE(error.find(masked_excerpt), std::string::npos) << error;
        }
    }
    // Without a secret in it, the same fault gives its own excerpt.
    transport->reply("/redfish/v1/Broken", 200, "{\"Head\": \"Accept: */*\x01\"}");
    auto client = make_client();
    EXPECT_NE(error_of(*client, "/redfish/v1/Broken").find(R"(last read: '"Accept: */*)"), std::string::npos);
}

// A body that does not parse is reported with its own error: the reason, line and column the
// reader gives for it, whatever the secret (a reading of a masked copy blamed the mask of a
// one-character password). Only the excerpt of the body is masked, also where it holds part of
// a place, and where the reader read the text a second time for a number beyond a double's range.
TEST_F(client_test, a_body_that_does_not_parse_is_reported_with_its_own_error_and_its_excerpt_masked) {
    // Each case sets its own password, since what must be masked depends on where the password
    // falls in the body and its excerpt.
    struct parse_case {
        std::string name, password, body, error;
    };
    const std::string lead =
        "The received JSON data could not be parsed. [json.exception.parse_error.101] parse error at ";
    // An integer of 400 digits is far beyond a double, whose largest value has 309. It puts the
    // fault of the last case at column 416: 6 characters before the digits, 400 digits, 9 more up
    // to the "1", then the control character.
    const std::string digits(400, '7');
    const std::vector<parse_case> cases{
        {"a fault away from the password", "1", R"({"a": 1, "b": 2 "c": 3})",
         lead + "line 1, column 19: syntax error while parsing object - unexpected string literal; expected '}'"},
        {"an excerpt without the password", "1", "{\"a\": 1,\n \"b\": tru}",
         lead + "line 2, column 10: syntax error while parsing value - invalid literal; last read: '\"b\": tru}'"},
        {"an excerpt that holds it", "1", "{\"a\": \"x1y\x01\"}",
         lead + "line 1, column 11: syntax error while parsing value - invalid string: control character U+0001 "
                "(SOH) must be escaped to \\u0001; last read: '\"x********y<U+0001>'"},
        {"a number that holds it", "1", R"({"a": 1e99x})",
         lead + "line 1, column 11: syntax error while parsing object - invalid literal; last read: '********e99x'; "
                "expected '}'"},
        {"a fault after a number beyond a double's range", "1", "{\"a\": 1e999,\n \"b\": tru1}",
         lead + "line 2, column 10: syntax error while parsing value - invalid literal; last read: '\"b\": "
                "tru********'"},
        {"a number beyond a double's range that holds it", "1", R"({"a": 1e999x})",
         lead + "line 1, column 12: syntax error while parsing object - invalid literal; last read: "
                "'********e999x'; expected '}'"},
        {"a password escaped in the excerpt", "\n", R"({"a": "x\ny\u0001)",
         lead + "line 1, column 18: syntax error while parsing value - invalid string: missing closing quote; last "
                "read: '\"x********y\\u0001'"},
        {"a place the cut of a long excerpt would split", "Pw-0123456789",
         "{\"a\": \"" + std::string(30, 'x') + "Pw-0123456789\x01\"}",
         lead +
             "line 1, column 51: syntax error while parsing value - invalid string: control character U+0001 "
             "(SOH) must be escaped to \\u0001; last read: '\"" +
             std::string(30, 'x') + "********<...'"},
        {"a place inside the excerpt", ": tru", R"({"a": tru})",
         lead + "line 1, column 10: syntax error while parsing value - invalid literal; last read: '\"a\"********}'"},
        {"a place the excerpt begins inside", "{\"a", R"({"a": tru})",
         lead + "line 1, column 10: syntax error while parsing value - invalid literal; last read: '********\": tru}'"},
        {"an excerpt after an integer beyond a double's range", "1", "{\"a\": " + digits + ", \"b\": \"1\x01\"}",
         lead + "line 1, column 416: syntax error while parsing value - invalid string: control character U+0001 "
                "(SOH) must be escaped to \\u0001; last read: '\"********<U+0001>'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaced before make_client in each round, so the new client works with this case's
        // password.
        transport->rest_settings.authentication =
            std::make_shared<mm::libresthelper::basic_authentication_provider>("monitor", c.password);
        transport->json("/redfish/v1/Broken", c.body);
        auto client = make_client();
        try {
            client->get_resource_entry(std::string{"/redfish/v1/Broken"});
            ADD_FAILURE() << "no error";
        } catch (const mm::libjsonparser::exceptions::parse_error& error) {
            // Compares the whole message, not its start: comparing a C string with a std::string
            // compares their text, so a wrong column or a mask in the wrong place fails the case.
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

}  // namespace
