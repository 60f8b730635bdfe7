/*
 * Runs a complete redfish_check in process against a fake transport with canned answers, then
 * checks which paths were requested and which messages came out. The fixture registers a service
 * root and a Systems collection with one member, so a check succeeds until a test overrides a
 * path. Replies have to be registered before run(), which builds a new check, lets it work and
 * hands back its one check_result. errors() then reads the log of that same run, so it must be
 * called before the next run() wipes it.
 */
#include <redfish/redfish_check.hpp>

#include <new>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <libparser/i18n_strings.hpp>
#include <libresthelper/exceptions.hpp>
#include <redfish/i18n_strings.hpp>

#include "support/in_process_module.hpp"

namespace {

namespace mm = tarvolin::monitoring_modules;
namespace rf = mm::redfish;
using nlohmann::json;
using rf::testing::in_process_module;
using strings = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::StartsWith;

constexpr int CHECK_ID = 9;
// The check reaches the collection through this link, so it has to name the path under which the
// fixture registers Systems.
constexpr auto ROOT = R"({"Systems": {"@odata.id": "/redfish/v1/Systems"}})";

class redfish_check_test : public ::testing::Test {
protected:
    redfish_check_test() {
        module.server->json("/redfish/v1/", ROOT);
        module.server->json("/redfish/v1/Systems", R"({"Members": [{"@odata.id": "/redfish/v1/Systems/1"}]})");
    }

    // Runs one check and returns its result; the messages recorded before are forgotten.
    json run() {
        module.forget();
        rf::redfish_check check{module.container, CHECK_ID,
                                rf::settings::redfish_check{rf::testing::connection_block()}};
        check.work();
        // The result must be the last message sent, so no log line may follow it.
        EXPECT_EQ(module.messages->types().back(), "check_result");
        return module.single("check_result");
    }

    // Severity 0 only. Without the argument, log_texts() also returns the version, request and
    // response lines, which a successful run produces while this list stays empty.
    strings errors() const { return module.messages->log_texts(0); }

    in_process_module module;
};

TEST_F(redfish_check_test, a_system_in_the_collection_makes_the_check_succeed) {
    const auto result = run();
    EXPECT_EQ(result, (json{{"type", "check_result"}, {"check_id", CHECK_ID}, {"success", true}}));
    EXPECT_EQ(module.server->requested, (strings{"/redfish", "/redfish/v1/", "/redfish/v1/Systems"}));
    EXPECT_TRUE(errors().empty());
    const auto log = module.messages->log_texts();
    EXPECT_EQ(log.front(), "Initialize: redfish_check version is: 0.79.0.15989");
    EXPECT_EQ(log.size(), 7U);  // the version line, then a request and a response line per GET
}

TEST_F(redfish_check_test, a_collection_without_members_fails_silently) {
    // An empty Members array and a missing one are both treated as "no system": success is false,
    // but nothing is logged at severity 0. A Members value of the wrong type is different and does
    // log an error, see the table below.
    for (const auto* systems : {R"({"Members": []})", R"({"Name": "Systems"})"}) {
        SCOPED_TRACE(systems);
        module.server->json("/redfish/v1/Systems", systems);
        EXPECT_FALSE(run().at("success").get<bool>());
        EXPECT_TRUE(errors().empty());
    }
}

TEST_F(redfish_check_test, failures_are_logged_at_severity_0_and_answered_without_success) {
    struct failure_case {
        std::string name;
        std::string path;
        int status;
        std::string body;
        // Only the start of the logged text is compared, so details that follow it do not matter.
        std::string error_prefix;
    };
    const std::vector<failure_case> cases{
        {"no Systems in the root", "/redfish/v1/", 200, R"({"Name": "root"})",
         rf::i18n_strings::error_service_not_found_in("Systems", "Redfish root service").english_text},
        {"wrong credentials", "/redfish", 401, "", "The sensor could not authenticate against the server."},
        {"forbidden", "/redfish/v1/Systems", 403, "", "The sensor could not authenticate against the server."},
        {"not found", "/redfish/v1/Systems", 404, "", "The requested resource was not found on the remote server."},
        {"no v1", "/redfish", 200, R"({"v2": "/redfish/v2/"})",
         mm::libparser::i18n_strings::libparser_error_empty_result("v1").english_text},
        {"not JSON", "/redfish/v1/Systems", 200, "Members", "The received JSON data could not be parsed."},
        {"members of the wrong type", "/redfish/v1/Systems", 200, R"({"Members": "none"})",
         "The received value has an unexpected data type."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new transport per case keeps the faulty reply of one case out of the next. The
        // fixture's replies went to the old object, so both defaults are registered again;
        // /redfish needs no entry because the fake answers it by itself.
        module.server = std::make_shared<rf::testing::fake_transport>();
        module.server->json("/redfish/v1/", ROOT);
        module.server->json("/redfish/v1/Systems", R"({"Members": [{"@odata.id": "/redfish/v1/Systems/1"}]})");
        // Comes after the defaults, since the later registration for a path replaces the earlier
        // one.
        module.server->reply(c.path, c.status, c.body);
        const auto result = run();
        EXPECT_FALSE(result.at("success").get<bool>());
        // Stops here on an empty list, because the next line indexes the first entry.
        ASSERT_EQ(errors().size(), 1U);
        EXPECT_THAT(errors()[0], StartsWith(c.error_prefix));
    }
}

TEST_F(redfish_check_test, a_transport_failure_is_caught_too) {
    module.server->fail("/redfish/v1/Systems", mm::libresthelper::exceptions::request_timeout("after 30 s"));
    EXPECT_FALSE(run().at("success").get<bool>());
    EXPECT_THAT(errors(), ElementsAre(StartsWith("Request timeout.")));
}

// Any std::exception is the check's to answer; anything else leaves work() and nothing is sent.
TEST_F(redfish_check_test, only_exceptions_outside_std_exception_leave_without_a_result) {
    module.server->fail("/redfish/v1/Systems", std::bad_alloc{});
    EXPECT_FALSE(run().at("success").get<bool>());
    // The whole text is compared, and it is what() of std::bad_alloc, whose wording the standard
    // leaves to the library.
    EXPECT_THAT(errors(), ElementsAre("std::bad_alloc"));

    // run() is not used below because the exception would leave it before it returns, so the
    // messages of the first half are cleared by hand.
    module.messages->messages.clear();
    module.server->fail("/redfish/v1/Systems", 42);
    rf::redfish_check check{module.container, CHECK_ID, rf::settings::redfish_check{rf::testing::connection_block()}};
    EXPECT_THROW(check.work(), int);
    EXPECT_TRUE(module.messages->of_type("check_result").empty());
    EXPECT_TRUE(errors().empty());
}

TEST_F(redfish_check_test, every_check_builds_its_own_client) {
    run();
    run();
    // Two runs, yet the list holds the GETs of one, while the transport settings below grow by one
    // entry per client.
    EXPECT_EQ(module.server->requested, (strings{"/redfish", "/redfish/v1/", "/redfish/v1/Systems"}));
    EXPECT_EQ(module.transport_settings.size(), 2U);
}

}  // namespace
