/*
 * Runs power_supply_metascan in process against a fake server and checks the result message, the
 * log and the list of requests. The scan goes from the service root to the chassis collection,
 * then to each chassis and the Power resource it links to, where supplies in state "Enabled"
 * become entries. The fixture serves one chassis with two supplies; a test replaces documents
 * first, then calls run(), and reads the log and the requests afterwards. A failure at any of the
 * points tried here gives response code 5 and no entries.
 */
#include <redfish/power_supply_metascan.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <libjsonparser/i18n_strings.hpp>
#include <libparser/i18n_strings.hpp>
#include <libresthelper/i18n_strings.hpp>
#include <redfish/i18n_strings.hpp>

#include "support/in_process_module.hpp"
#include "support/metascan_messages.hpp"

namespace {

namespace mm = tarvolin::monitoring_modules;
namespace rf = mm::redfish;
using nlohmann::json;
using rf::testing::entry_displays;
using rf::testing::in_process_module;
using strings = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// The two ids differ, so a result that swapped them would fail the checks.
constexpr int SENSOR_ID = 3;
constexpr unsigned REQUEST_ID = 77;
constexpr auto ROOT = R"({"Chassis": {"@odata.id": "/redfish/v1/Chassis"}})";

// Settings are named section.group.field: key("name") gives
// "power_supply_metascan_section.power_supply_metascan_group.name".
std::string key(const std::string& field) {
    return "power_supply_metascan_section.power_supply_metascan_group." + field;
}

// Keeps the order and the duplicates of the members, which the test of shared power relies on; no
// members give an empty array.
std::string chassis_collection(const strings& members) {
    json collection{{"Members", json::array()}};
    for (const auto& member : members) {
        collection["Members"].push_back({{"@odata.id", member}});
    }
    return collection.dump();
}

std::string chassis_with_power(const std::string& power_link) {
    return json{{"Power", {{"@odata.id", power_link}}}}.dump();
}

// Joins plain text and does not go through nlohmann, so the supplies may hold numbers that library
// refuses, such as 1e400. Nothing is escaped, so the arguments must already be valid JSON text.
std::string power(const std::string& id, const std::string& supplies) {
    return R"({"@odata.id": ")" + id + R"(", "PowerSupplies": )" + supplies + "}";
}

// One supply is enabled and one is not, so a scan of this list logs two supplies and yields one
// entry.
constexpr auto TWO_SUPPLIES = R"([
    {"MemberId": "0", "Name": "PSU 1", "Model": "M800", "Manufacturer": "Acme", "SerialNumber": "SN1",
     "Status": {"State": "Enabled", "Health": "OK"}},
    {"MemberId": "1", "Name": "PSU 2", "Model": "M800", "Manufacturer": "Acme", "SerialNumber": "SN2",
     "Status": {"State": "StandbySpare"}}])";

class power_supply_metascan_test : public ::testing::Test {
protected:
    // A later json() for the same path takes the place of the one given here, so a test states
    // only the documents in which it differs.
    power_supply_metascan_test() {
        module.server->json("/redfish/v1/", ROOT);
        module.server->json("/redfish/v1/Chassis", chassis_collection({"/redfish/v1/Chassis/1"}));
        module.server->json("/redfish/v1/Chassis/1", chassis_with_power("/redfish/v1/Chassis/1/Power"));
        module.server->json("/redfish/v1/Chassis/1/Power", power("/redfish/v1/Chassis/1/Power", TWO_SUPPLIES));
    }

    json run() { return module.run_metascan<rf::power_supply_metascan>(REQUEST_ID, SENSOR_ID); }

    // The meta-scan's lines without the client's request and response lines.
    strings scan_lines() const {
        // With the client's lines left out, the tests can compare the scan's own lines as a whole
        // list.
        strings lines;
        for (const auto& line : module.messages->log_texts()) {
            if (!line.starts_with("Requesting: ") && !line.starts_with("Response: ")) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // Call it right after the run it checks: the last line of the log must be the English text of
    // the same error that the result carries in transport form.
    void expect_error(const json& result, const mm::libi18n::i18n_msg& message) {
        EXPECT_EQ(result.at("response_code"), 5);
        EXPECT_EQ(result.at("sensor_id"), SENSOR_ID);
        EXPECT_EQ(result.at("request_id"), REQUEST_ID);
        EXPECT_TRUE(result.at("entries").empty());
        EXPECT_EQ(result.at("message").at("transport"), message.transport_form);
        EXPECT_EQ(module.messages->log_texts().back(), message.english_text);
    }

    in_process_module module;
};

TEST_F(power_supply_metascan_test, lists_the_enabled_supplies_with_their_settings) {
    const auto result = run();
    EXPECT_EQ(result.at("sensor_id"), SENSOR_ID);
    EXPECT_EQ(result.at("request_id"), REQUEST_ID);
    EXPECT_EQ(result.at("response_code"), 0);
    EXPECT_THAT(entry_displays(result), ElementsAre("Power Supply: PSU 1 (SN1)"));
    // The settings are compared as a whole, so a further key, for example one for the state or the
    // health, would fail here.
    EXPECT_EQ(result.at("entries")[0].at("settings"), (json{{key("path"), "/redfish/v1/Chassis/1/Power"},
                                                            {key("memberid"), "0"},
                                                            {key("name"), "PSU 1"},
                                                            {key("model"), "M800"},
                                                            {key("manufacturer"), "Acme"},
                                                            {key("serialnumber"), "SN1"}}));
    // The order matters too: each document is asked for only after the one that links to it.
    EXPECT_EQ(module.server->requested, (strings{"/redfish", "/redfish/v1/", "/redfish/v1/Chassis",
                                                 "/redfish/v1/Chassis/1", "/redfish/v1/Chassis/1/Power"}));
    // A supply's line reads MemberId, manufacturer, model, name, serial number and state. The
    // standby supply is logged although it gets no entry.
    EXPECT_THAT(scan_lines(), ElementsAre("Initialize: power_supply_metascan version is: 0.79.0.15989",
                                          "Found Chassis:",
                                          "  - 0: Acme M800 PSU 1 (SN1) = Enabled",
                                          "  - 1: Acme M800 PSU 2 (SN2) = StandbySpare"));
    // Filtering by severity 7 drops nothing, so every line of a successful scan has that severity.
    EXPECT_EQ(module.messages->log_texts(7).size(), module.messages->log_texts().size());
    EXPECT_TRUE(module.messages->of_type("metascan_progress").empty());
    // The result is sent last, after all log lines.
    EXPECT_EQ(module.messages->types().back(), "meta_scan_result");
}

TEST_F(power_supply_metascan_test, missing_texts_show_as_not_available) {
    // Covers the ways a text can be missing. An absent member and an object both read as "n/a", a
    // list of one value reads as that value, and a null reads as the empty text. That is why the
    // line of supply 5 has two spaces where its name would stand. A numeric MemberId is shown as
    // its digits.
    module.server->json("/redfish/v1/Chassis/1/Power",
                        power("/redfish/v1/Chassis/1/Power",
                              R"([{"MemberId": "4", "Model": ["only one"], "Status": {"State": "Enabled"}},
                                  {"MemberId": 5, "Name": null, "Manufacturer": {"a": 1},
                                   "Status": {"State": null}}])"));
    const auto result = run();
    EXPECT_THAT(entry_displays(result), ElementsAre("Power Supply: n/a (n/a)"));
    const auto& settings = result.at("entries")[0].at("settings");
    EXPECT_EQ(settings.at(key("name")), "n/a");
    EXPECT_EQ(settings.at(key("serialnumber")), "n/a");
    EXPECT_EQ(settings.at(key("model")), "only one");
    // A null state reads as the empty text, which is not "Enabled".
    EXPECT_THAT(scan_lines(), ElementsAre(StartsWith("Initialize: "), "Found Chassis:",
                                          "  - 4: n/a only one n/a (n/a) = Enabled", "  - 5: n/a n/a  (n/a) = "));
}

// nlohmann refuses such numbers, and one of them failed the whole meta-scan with a parse error.
TEST_F(power_supply_metascan_test, numbers_beyond_a_double_read_as_their_text) {
    // The 400 nines are put in from outside the raw string. They and the two other extreme numbers
    // must get through parsing; of the three, only the serial number ends up in the entry, spelled
    // exactly as the server sent it.
    module.server->json(
        "/redfish/v1/Chassis/1/Power",
        power("/redfish/v1/Chassis/1/Power",
              R"([{"MemberId": "0", "Name": "PSU 1", "SerialNumber": -1E+999, "PowerCapacityWatts": 1e400,
                   "Oem": {"Vendor": {"Peak": )" +
                  std::string(400, '9') + R"(.5}}, "Status": {"State": "Enabled"}}])"));
    const auto result = run();
    EXPECT_EQ(result.at("response_code"), 0);
    EXPECT_THAT(entry_displays(result), ElementsAre("Power Supply: PSU 1 (-1E+999)"));
    EXPECT_EQ(result.at("entries")[0].at("settings").at(key("serialnumber")), "-1E+999");
}

TEST_F(power_supply_metascan_test, the_path_is_the_power_resource_id_as_the_server_wrote_it) {
    // The link ends in a slash and the id inside the document does not, so the checks can tell
    // which of the two is used: the request follows the link, the setting takes the id.
    module.server->json("/redfish/v1/Chassis/1", chassis_with_power("/redfish/v1/Chassis/1/Power/"));
    module.server->json("/redfish/v1/Chassis/1/Power/", power("/redfish/v1/Chassis/1/Power", TWO_SUPPLIES));
    const auto result = run();
    EXPECT_EQ(result.at("entries")[0].at("settings").at(key("path")), "/redfish/v1/Chassis/1/Power");
    EXPECT_EQ(module.server->requested.back(), "/redfish/v1/Chassis/1/Power/");
}

TEST_F(power_supply_metascan_test, chassis_without_power_contribute_nothing_and_shared_power_counts_twice) {
    // Chassis 1 is listed twice, chassis 2 has no Power, chassis 3 has a Power of its own and
    // chassis 4 links to that of chassis 1. In order they add 2, 0, 1, 2 and 2 supplies, which
    // makes 7 lines, and 1, 0, 1, 1 and 1 entries.
    module.server->json("/redfish/v1/Chassis",
                        chassis_collection({"/redfish/v1/Chassis/1", "/redfish/v1/Chassis/2", "/redfish/v1/Chassis/3",
                                            "/redfish/v1/Chassis/4", "/redfish/v1/Chassis/1"}));
    module.server->json("/redfish/v1/Chassis/2", R"({"Name": "no power"})");
    module.server->json("/redfish/v1/Chassis/3", chassis_with_power("/redfish/v1/Chassis/3/Power"));
    module.server->json("/redfish/v1/Chassis/3/Power",
                        power("/redfish/v1/Chassis/3/Power",
                              R"([{"MemberId": "A", "Name": "Blade PSU", "SerialNumber": "B1",
                                   "Status": {"State": "Enabled"}}])"));
    module.server->json("/redfish/v1/Chassis/4", chassis_with_power("/redfish/v1/Chassis/1/Power"));
    const auto result = run();
    EXPECT_THAT(entry_displays(result), ElementsAre("Power Supply: PSU 1 (SN1)", "Power Supply: Blade PSU (B1)",
                                              "Power Supply: PSU 1 (SN1)", "Power Supply: PSU 1 (SN1)"));
    // The repeated chassis and the shared Power resource are asked for once, although their
    // supplies count each time they are met.
    EXPECT_EQ(module.server->requested,
              (strings{"/redfish", "/redfish/v1/", "/redfish/v1/Chassis", "/redfish/v1/Chassis/1",
                       "/redfish/v1/Chassis/1/Power", "/redfish/v1/Chassis/2", "/redfish/v1/Chassis/3",
                       "/redfish/v1/Chassis/3/Power", "/redfish/v1/Chassis/4"}));
    const auto lines = scan_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  - 0: Acme M800 PSU 1 (SN1) = Enabled"), 3);
    // The version line, "Found Chassis:" and one line per supply met; none for the chassis without power.
    EXPECT_EQ(lines.size(), 2U + 7U);
}

TEST_F(power_supply_metascan_test, a_power_resource_without_supplies_and_no_enabled_supply_send_an_empty_result) {
    // No PowerSupplies member at all counts as an empty list and is no error.
    module.server->json("/redfish/v1/Chassis/1/Power", R"({"@odata.id": "/redfish/v1/Chassis/1/Power"})");
    auto result = run();
    EXPECT_EQ(result.at("response_code"), 0);
    EXPECT_TRUE(result.at("entries").empty());

    // The new document is seen because the second run has a new client, with nothing cached from
    // the first.
    module.server->json("/redfish/v1/Chassis/1/Power",
                        power("/redfish/v1/Chassis/1/Power", R"([{"MemberId": "0", "Status": {"State": "Absent"}}])"));
    result = run();
    EXPECT_EQ(result.at("response_code"), 0);
    EXPECT_TRUE(result.at("entries").empty());
}

TEST_F(power_supply_metascan_test, a_missing_chassis_service_or_empty_collection_fails) {
    module.server->json("/redfish/v1/", R"({"Systems": {"@odata.id": "/redfish/v1/Systems"}})");
    expect_error(run(), rf::i18n_strings::error_no_chassis_service_found());
    // Checked before the next run, since the following cases do write this line: without a chassis
    // service the scan stops before it.
    EXPECT_THAT(scan_lines(), ::testing::Not(::testing::Contains("Found Chassis:")));

    module.server->json("/redfish/v1/", ROOT);
    // With the service present, the scan writes "Found Chassis:" first and then finds the list
    // empty, so the error comes one line later.
    module.server->json("/redfish/v1/Chassis", R"({"Members": []})");
    expect_error(run(), rf::i18n_strings::error_no_chassis_found());
    auto lines = scan_lines();
    EXPECT_EQ(lines[lines.size() - 2], "Found Chassis:");

    // A collection without Members is treated like an empty one, not as a broken document.
    module.server->json("/redfish/v1/Chassis", R"({"Name": "no members"})");
    expect_error(run(), rf::i18n_strings::error_no_chassis_found());
}

TEST_F(power_supply_metascan_test, a_failure_anywhere_drops_every_entry) {
    // A case replaces the one document at path with body and names the error expected; an empty
    // body stands for a 404 answer.
    struct failure_case {
        std::string name;
        std::string path;
        std::string body;
        mm::libi18n::i18n_msg message;
    };
    // The error names the query that found nothing. A dot in a query separates levels, as in
    // Status.State, so the dot that belongs to the name @odata.id is written with a backslash.
    const auto empty = [](const char* query) {
        return mm::libparser::i18n_strings::libparser_error_empty_result(query);
    };
    // Most cases break something in chassis 2, after chassis 1 has already given an enabled
    // supply, so an empty list shows that a finished entry is dropped as well. An empty State is
    // an error here, while the null State in an earlier test is not. A Power resource needs its
    // @odata.id even when it lists no supplies.
    const std::vector<failure_case> cases{
        {"a supply without MemberId in the last chassis", "/redfish/v1/Chassis/2/Power",
         power("/redfish/v1/Chassis/2/Power", R"([{"Name": "x", "Status": {"State": "Enabled"}}])"), empty("MemberId")},
        {"a supply without Status", "/redfish/v1/Chassis/2/Power",
         power("/redfish/v1/Chassis/2/Power", R"([{"MemberId": "0"}])"), empty("Status.State")},
        {"a supply with an empty State", "/redfish/v1/Chassis/2/Power",
         power("/redfish/v1/Chassis/2/Power", R"([{"MemberId": "0", "Status": {"State": ""}}])"),
         empty("Status.State")},
        {"a Power resource without @odata.id", "/redfish/v1/Chassis/2/Power", R"({"PowerSupplies": []})",
         empty("@odata\\.id")},
        {"a Power member without @odata.id", "/redfish/v1/Chassis/2", R"({"Power": {"Name": "x"}})",
         empty("@odata\\.id")},
        {"a chassis entry without @odata.id", "/redfish/v1/Chassis",
         R"({"Members": [{"@odata.id": "/redfish/v1/Chassis/1"}, {"Name": "x"}]})", empty("@odata\\.id")},
        {"a name with two values", "/redfish/v1/Chassis/2/Power",
         power("/redfish/v1/Chassis/2/Power",
               R"([{"MemberId": "0", "Name": ["a", "b"], "Status": {"State": "Enabled"}}])"),
         mm::libjsonparser::i18n_strings::libjsonparser_error_unexpected_array("Name")},
        {"a chassis answered with 404", "/redfish/v1/Chassis/2", "",
         mm::libresthelper::i18n_strings::libresthelper_error_not_found()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, or the broken document of one case would still be there in
        // the next. It must be in place before run(), which makes the client that uses it.
        module.server = std::make_shared<rf::testing::fake_transport>();
        module.server->json("/redfish/v1/", ROOT);
        module.server->json("/redfish/v1/Chassis",
                            chassis_collection({"/redfish/v1/Chassis/1", "/redfish/v1/Chassis/2"}));
        module.server->json("/redfish/v1/Chassis/1", chassis_with_power("/redfish/v1/Chassis/1/Power"));
        module.server->json("/redfish/v1/Chassis/1/Power", power("/redfish/v1/Chassis/1/Power", TWO_SUPPLIES));
        module.server->json("/redfish/v1/Chassis/2", chassis_with_power("/redfish/v1/Chassis/2/Power"));
        // Nothing is parsed in this case; the status code alone decides the error.
        if (c.body.empty()) {
            module.server->reply(c.path, 404, "");
        } else {
            module.server->json(c.path, c.body);
        }
        const auto result = run();
        EXPECT_EQ(result.at("response_code"), 5);
        EXPECT_TRUE(result.at("entries").empty());
        // For this case the start of the message is compared, which names the kind of error; the
        // others must match in full, in the result and in the log.
        if (c.name == "a name with two values") {
            EXPECT_THAT(result.at("message").at("transport").get<std::string>(),
                        StartsWith("#:libjsonparser.error.unexpected_array["));
        } else {
            expect_error(result, c.message);
        }
    }
}

TEST_F(power_supply_metascan_test, supplies_that_are_no_array_of_objects_fail) {
    // The list is an array, but its element is a text, so the failure is about the type and not
    // about a missing MemberId.
    module.server->json("/redfish/v1/Chassis/1/Power", power("/redfish/v1/Chassis/1/Power", R"(["a"])"));
    const auto result = run();
    EXPECT_EQ(result.at("response_code"), 5);
    EXPECT_THAT(result.at("message").at("transport").get<std::string>(),
                StartsWith("#:libparser.error.unexpected_type["));
}

TEST_F(power_supply_metascan_test, each_run_builds_its_own_client) {
    run();
    run();
    // One set of transport settings is recorded for each client built, so two runs must leave two.
    EXPECT_EQ(module.transport_settings.size(), 2U);
    // A run begins at the entry point, which a kept client would have skipped.
    EXPECT_EQ(module.server->requested.front(), "/redfish");
}

}  // namespace
