/*
 * Starts fake_redfish_server instances over temporary or shared trees and checks over loopback
 * HTTP which documents, status codes and headers come back. Clients from client_for send the
 * credentials that options_for configures, while a bare httplib::Client sends none, so the choice
 * of client decides whether a request is authorised. After an exchange the tests read the server's
 * side of it: the request log, the listener and the connection counters. Lookup cases run as
 * tables through expect_served; the tests on ports and missing folders check that the constructor
 * itself throws.
 */
#include "test_support.hpp"

#include <fake_redfish/exceptions.hpp>
#include <fake_redfish/fake_redfish_server.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarvolin::monitoring_modules::fake_redfish {
namespace {

using namespace test_support;
using nlohmann::json;

struct serve_case {
    const char* name;
    const char* target;
    int status;
    const char* odata_id;  // expected "@odata.id" of the answer, "" for none
};

// Sends the cases one after another through one client. Each body is parsed as JSON, those of the
// 404 rows too, so an error answer that is not a JSON document fails the test by an exception from
// json::parse.
void expect_served(const fake_redfish_server& server, const std::vector<serve_case>& cases) {
    const auto client = client_for(server);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = client->Get(c.target);
        // Without an answer there is nothing to dereference below. ASSERT_TRUE returns from this
        // helper alone, so the remaining cases are dropped but the calling test goes on after the
        // call.
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
        const auto document = json::parse(result->body);
        if (*c.odata_id != '\0') {
            // An object without the member yields the default "", which differs from the expected
            // id, so a missing "@odata.id" shows as a plain mismatch instead of an exception.
            EXPECT_EQ(document.value("@odata.id", ""), c.odata_id);
        }
    }
}

TEST(fake_redfish_server, serves_the_short_form) {
    fake_redfish_server server(options_for(small_tree()));
    // The id in the answer shows which resource was found, whatever the spelling of the target:
    // "/redfish/v1/Chassis/1/Power/" must give the document whose id has no final slash, while
    // both spellings of the service root give the id that has one.
    expect_served(server, {
                              {"service root", "/redfish/v1", 200, "/redfish/v1/"},
                              {"service root with slash", "/redfish/v1/", 200, "/redfish/v1/"},
                              {"collection", "/redfish/v1/Systems", 200, "/redfish/v1/Systems"},
                              {"query ignored", "/redfish/v1/Systems?$top=1&$skip=0", 200, "/redfish/v1/Systems"},
                              {"trailing slash", "/redfish/v1/Chassis/1/Power/", 200, "/redfish/v1/Chassis/1/Power"},
                              {"deep resource", "/redfish/v1/Systems/1/Storage/1/Volumes/2", 200,
                               "/redfish/v1/Systems/1/Storage/1/Volumes/2"},
                              {"missing", "/redfish/v1/Managers", 404, ""},
                              {"outside /redfish/v1", "/other", 404, ""},
                              {"root", "/", 404, ""},
                          });
}

TEST(fake_redfish_server, answers_the_entry_point_itself) {
    temporary_folder tree;
    // The tree's one document has just a "Name", so the {"v1": ...} object expected below cannot
    // have come from a file: the server makes it up itself.
    write_file(tree.path() / "index.json", R"({"Name": "root"})");
    fake_redfish_server server(options_for(tree.path()));
    const auto client = client_for(server);
    for (const char* target : {"/redfish", "/redfish/", "/redfish?x=1"}) {
        SCOPED_TRACE(target);
        const auto result = client->Get(target);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        // Parsed documents are compared, so white space and member order in the answer do not
        // matter.
        EXPECT_EQ(json::parse(result->body), json::parse(R"({"v1": "/redfish/v1/"})"));
    }
}

TEST(fake_redfish_server, serves_the_long_form) {
    temporary_folder tree;
    // In this layout a resource is a file named after the last part of its path, and its children
    // sit in a folder of the same name beside it: "/redfish/v1/Systems/1" is Systems/1.json and
    // its Bios is Systems/1/Bios.json. The ".json" belongs to the file, not to the resource, hence
    // the 404 for "/redfish/v1/Systems/1.json".
    write_file(tree.path() / "redfish" / "v1.json", R"({"@odata.id": "/redfish/v1/"})");
    write_file(tree.path() / "redfish" / "v1" / "Systems.json", R"({"@odata.id": "/redfish/v1/Systems"})");
    write_file(tree.path() / "redfish" / "v1" / "Systems" / "1.json", R"({"@odata.id": "/redfish/v1/Systems/1"})");
    write_file(tree.path() / "redfish" / "v1" / "Systems" / "1" / "Bios.json",
               R"({"@odata.id": "/redfish/v1/Systems/1/Bios"})");

    fake_redfish_server server(options_for(tree.path()));
    expect_served(server, {
                              {"service root", "/redfish/v1/", 200, "/redfish/v1/"},
                              {"collection", "/redfish/v1/Systems?only", 200, "/redfish/v1/Systems"},
                              {"member beside its folder", "/redfish/v1/Systems/1", 200, "/redfish/v1/Systems/1"},
                              {"below the member", "/redfish/v1/Systems/1/Bios/", 200, "/redfish/v1/Systems/1/Bios"},
                              {"file name itself", "/redfish/v1/Systems/1.json", 404, ""},
                              {"missing", "/redfish/v1/Chassis", 404, ""},
                          });
}

TEST(fake_redfish_server, a_form_can_be_forced) {
    temporary_folder tree;
    // Both layouts have a service root here, with different ids, so the id in the answer tells
    // which of the two files was read.
    write_file(tree.path() / "index.json", R"({"@odata.id": "short"})");
    write_file(tree.path() / "redfish" / "v1.json", R"({"@odata.id": "long"})");
    auto options = options_for(tree.path());
    options.form = tree_form::long_form;
    fake_redfish_server server(options);
    expect_served(server, {{"long form chosen", "/redfish/v1", 200, "long"}});
}

TEST(fake_redfish_server, serves_a_shared_mockup) {
    const auto mockup = shared_mockup("dmtf/public-localstorage");
    if (!std::filesystem::exists(mockup)) {
        // The skip also leaves the test, before a server is built on the absent folder; that
        // constructor would throw, as refuses_a_missing_tree_folder shows.
        GTEST_SKIP() << "no shared mockups at " << mockup;
    }
    fake_redfish_server server(options_for(mockup));
    expect_served(server, {
                              {"system", "/redfish/v1/Systems/437XR1138R2", 200, "/redfish/v1/Systems/437XR1138R2"},
                              {"volumes", "/redfish/v1/Systems/437XR1138R2/Storage/1/Volumes/", 200,
                               "/redfish/v1/Systems/437XR1138R2/Storage/1/Volumes"},
                          });
}

TEST(fake_redfish_server, checks_basic_credentials_on_every_request) {
    struct credentials_case {
        const char* name;
        const char* authorization;  // nullptr: no header
        int status;
    };
    // The "other scheme" row carries the same token as the "right" row, so the scheme alone must
    // cause its 401. The last row differs from "right" in the case of the scheme and must still
    // pass.
    const std::vector<credentials_case> cases{
        {"none", nullptr, 401},
        {"wrong password", "Basic bW9uaXRvcjp3cm9uZw==", 401},  // monitor:wrong
        {"wrong user", "Basic b3RoZXI6bm90LWEtcmVhbC1zZWNyZXQ=", 401},
        {"other scheme", "Bearer bW9uaXRvcjpub3QtYS1yZWFsLXNlY3JldA==", 401},
        {"empty token", "Basic ", 401},
        {"right", "Basic bW9uaXRvcjpub3QtYS1yZWFsLXNlY3JldA==", 200},  // monitor:not-a-real-secret
        {"scheme in other case", "basic bW9uaXRvcjpub3QtYS1yZWFsLXNlY3JldA==", 200},
    };

    fake_redfish_server server(options_for(small_tree()));
    // One target is answered by the server itself and one comes from the tree, so the check has to
    // stand before both ways of answering.
    for (const char* target : {"/redfish", "/redfish/v1/Systems/1"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(target) + ": " + c.name);
            // A bare client, since client_for would add the right credentials; a new one for each
            // case keeps connections apart.
            httplib::Client client("127.0.0.1", server.port());
            httplib::Headers headers;
            if (c.authorization != nullptr) {
                headers.emplace("Authorization", c.authorization);
            }
            const auto result = client.Get(target, headers);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, c.status);
            EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
            if (c.status == 401) {
                EXPECT_EQ(result->get_header_value("WWW-Authenticate"), "Basic realm=\"fake_redfish\"");
            }
            // The log notes that a header came, not that it was accepted: the "wrong password" row
            // gives 401 and still counts as sent.
            EXPECT_EQ(server.requests().back().credentials_sent, c.authorization != nullptr);
        }
    }
}

TEST(fake_redfish_server, without_configured_credentials_is_open) {
    // Built by hand because options_for configures credentials, with which this bare client would
    // get 401.
    server_options options;
    options.tree = small_tree();
    fake_redfish_server server(options);
    httplib::Client client("127.0.0.1", server.port());
    const auto result = client.Get("/redfish/v1");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
}

TEST(fake_redfish_server, logs_every_request) {
    fake_redfish_server server(options_for(small_tree()));
    const auto client = client_for(server);
    ASSERT_TRUE(client->Get("/redfish"));
    ASSERT_TRUE(client->Get("/redfish/v1/"));
    ASSERT_TRUE(client->Get("/redfish/v1/Systems?$expand=.&$top=2"));
    ASSERT_TRUE(client->Head("/redfish/v1/Chassis"));
    ASSERT_TRUE(client->Post("/redfish/v1/Systems", "{}", "application/json"));
    ASSERT_TRUE(client->Get("/redfish/v1/Nothing"));
    httplib::Client anonymous("127.0.0.1", server.port());
    ASSERT_TRUE(anonymous.Get("/redfish/v1"));
    // Written as raw bytes so that the "#" reaches the server. The log drops the fragment from the
    // target as well as from the path: "Power#/PowerSupplies/0" is recorded as "Power".
    raw_exchange(server.port(), raw_get("/redfish/v1/Chassis/1/Power#/PowerSupplies/0"));

    const auto log = server.requests();
    struct expected_record {
        const char* method;
        const char* target;
        const char* path;
        const char* query;
        bool credentials;
        int status;
    };
    // The rows stand in the order of the requests above. The target keeps its query, while path
    // and query hold the two sides of the "?", without the mark itself. Refused requests (401,
    // 404, 405) are logged like the others.
    const std::vector<expected_record> expected{
        {"GET", "/redfish", "/redfish", "", true, 200},
        {"GET", "/redfish/v1/", "/redfish/v1/", "", true, 200},
        {"GET", "/redfish/v1/Systems?$expand=.&$top=2", "/redfish/v1/Systems", "$expand=.&$top=2", true, 200},
        {"HEAD", "/redfish/v1/Chassis", "/redfish/v1/Chassis", "", true, 200},
        {"POST", "/redfish/v1/Systems", "/redfish/v1/Systems", "", true, 405},
        {"GET", "/redfish/v1/Nothing", "/redfish/v1/Nothing", "", true, 404},
        {"GET", "/redfish/v1", "/redfish/v1", "", false, 401},
        {"GET", "/redfish/v1/Chassis/1/Power", "/redfish/v1/Chassis/1/Power", "", true, 200},  // fragment sent
    };
    // Must hold before the loop, which indexes the log by the positions of the expected rows.
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].method, expected[i].method);
        EXPECT_EQ(log[i].target, expected[i].target);
        EXPECT_EQ(log[i].path, expected[i].path);
        EXPECT_EQ(log[i].query, expected[i].query);
        EXPECT_EQ(log[i].credentials_sent, expected[i].credentials);
        EXPECT_EQ(log[i].status, expected[i].status);
    }
    EXPECT_EQ(server.requested_paths().front(), "/redfish");

    server.clear_log();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(server.connection_count(), 0u);
}

TEST(fake_redfish_server, reports_each_request_to_the_listener) {
    // The listener runs while this thread waits in Get, so the list needs a lock. Both objects are
    // captured by reference and are declared before the server so that they outlive it.
    std::mutex mutex;
    std::vector<request_record> seen;
    auto options = options_for(small_tree());
    options.on_request = [&](const request_record& record) {
        std::lock_guard lock(mutex);
        seen.push_back(record);
    };
    fake_redfish_server server(options);
    const auto client = client_for(server);
    ASSERT_TRUE(client->Get("/redfish/v1/Systems?a=b"));
    // The list is read below without the lock, which relies on the listener not being called any
    // more once stop() has returned.
    server.stop();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/redfish/v1/Systems");
    EXPECT_EQ(seen[0].query, "a=b");
    EXPECT_EQ(seen[0].status, 200);
}

TEST(fake_redfish_server, counts_connections_not_requests) {
    fake_redfish_server server(options_for(small_tree()));
    {
        const auto client = client_for(server);
        // With keep-alive the four requests share one connection; the 404 at the end does not need
        // a new one.
        client->set_keep_alive(true);
        for (const char* target : {"/redfish", "/redfish/v1/", "/redfish/v1/Systems", "/redfish/v1/Nothing"}) {
            ASSERT_TRUE(client->Get(target));
        }
    }
    EXPECT_EQ(server.requests().size(), 4u);
    EXPECT_EQ(server.connection_count(), 1u);

    // Clearing the log sets the connection counter back to 0, so the 3 below counts the new
    // connections alone: without keep-alive each Get opens its own.
    server.clear_log();
    const auto client = client_for(server);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(client->Get("/redfish"));
    }
    EXPECT_EQ(server.connection_count(), 3u);
}

TEST(fake_redfish_server, awaits_the_close_of_connections_whose_clients_closed_them) {
    using namespace std::chrono_literals;
    auto options = options_for(small_tree());
    // Long enough that the server does not end an idle connection during the test, so a falling
    // number of open connections comes from the clients closing theirs.
    options.keep_alive_timeout = 60s;
    fake_redfish_server server(options);
    EXPECT_TRUE(server.await_open_connections(0, 0ms));
    auto kept = client_for(server);
    kept->set_keep_alive(true);
    ASSERT_TRUE(kept->Get("/redfish"));
    {
        const auto closed = client_for(server);
        closed->set_keep_alive(true);
        ASSERT_TRUE(closed->Get("/redfish"));
    }
    // The kept connection stays open: only the time limit ends the wait for none.
    EXPECT_FALSE(server.await_open_connections(0, 100ms));
    // The 60 seconds are an upper limit, not a pause: the wait ends once the server has noticed
    // the close of the second client's connection.
    EXPECT_TRUE(server.await_open_connections(1, 60s));
    kept.reset();
    EXPECT_TRUE(server.await_open_connections(0, 60s));
    // This counter is of connections accepted so far; the two closes have not lowered it.
    EXPECT_EQ(server.connection_count(), 2u);
}

TEST(fake_redfish_server, listens_on_a_given_port_and_refuses_a_taken_one) {
    fake_redfish_server first(options_for(small_tree()));
    auto options = options_for(small_tree());
    options.port = first.port();
    EXPECT_THROW(fake_redfish_server second(options), exceptions::server_error);

    // Kept in a variable before stop(), so the comparison below does not depend on what a stopped
    // server reports.
    const auto port = first.port();
    first.stop();
    // The very options that were refused above now work, since stop() has released the port.
    fake_redfish_server again(options);
    EXPECT_EQ(again.port(), port);
    EXPECT_EQ(again.base_url(), "http://127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(client_for(again)->Get("/redfish"));
}

TEST(fake_redfish_server, refuses_a_missing_tree_folder) {
    temporary_folder folder;
    EXPECT_THROW(fake_redfish_server server(options_for(folder.path() / "absent")), exceptions::server_error);
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::fake_redfish
