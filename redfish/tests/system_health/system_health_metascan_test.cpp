/*
 * Runs the system health meta-scan against a fake Redfish server and checks what it hands to the
 * host. A test first stores JSON documents at their paths, then calls run(), and only then looks
 * at the result, the progress messages, the log and the requested paths. The meta-scan goes from
 * the service root to the Systems collection and on to its members in turn, making one entry per
 * system with a display text and seven settings. The failures tried here give response code 5, a
 * message and no entries. The last test passes an entry's settings on to the sensor's settings
 * type, because both must use the same keys.
 */
#include <redfish/system_health_metascan.hpp>

#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <libparser/i18n_strings.hpp>
#include <redfish/i18n_strings.hpp>

#include "support/in_process_module.hpp"
#include "support/metascan_messages.hpp"

namespace {

namespace mm = tarvolin::monitoring_modules;
namespace rf = mm::redfish;
using nlohmann::json;
using rf::testing::in_process_module;
using progress = rf::testing::metascan_progress;
using strings = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr int SENSOR_ID = 3;
constexpr unsigned REQUEST_ID = 99;
constexpr auto SYSTEMS = "/redfish/v1/Systems";
// Prefix of the setting keys in an entry. The field name follows the closing dot directly, so the
// UUID is stored under "system_health_metascan_section.system_health_metascan_group.uuid".
constexpr auto GROUP = "system_health_metascan_section.system_health_metascan_group.";

std::string system_path(int number) {
    return std::string{SYSTEMS} + "/" + std::to_string(number);
}

// A system with all the properties the meta-scan shows or stores. The values are built from the
// number, so a test can work out what to expect: full_system(2) has the name "Server 2", the
// serial number "SN-2" and the asset tag "Asset 2". Only the manufacturer is the same for all
// systems, so it cannot tell two entries apart.
json full_system(int number) {
    const auto n = std::to_string(number);
    return json{{"UUID", "uuid-" + n},       {"Manufacturer", "Maker"},     {"Model", "Model " + n},
                {"Name", "Server " + n},      {"SerialNumber", "SN-" + n},   {"AssetTag", "Asset " + n}};
}

// Google Test builds a new fixture for each test, so documents served in one test are not seen by
// the next. Within a test they stay until they are overwritten, and the tests that call run() in a
// loop rely on that.
class system_health_metascan_test : public ::testing::Test {
protected:
    system_health_metascan_test() {
        module.server->json("/redfish/v1/", R"({"Systems": {"@odata.id": "/redfish/v1/Systems"}})");
    }

    // Serves the Systems collection with one member per system, and the systems themselves.
    void serve_systems(const std::vector<json>& systems) {
        // An explicit array, because a default json value is null: with no systems the collection
        // would otherwise carry "Members": null instead of an empty list.
        json members = json::array();
        for (std::size_t i = 0; i < systems.size(); ++i) {
            // Paths count from 1 while the vector counts from 0, so systems[0] is served at
            // /redfish/v1/Systems/1. The expected paths, names and progress texts use the same
            // numbering.
            const auto path = system_path(static_cast<int>(i) + 1);
            members.push_back({{"@odata.id", path}});
            module.server->json(path, systems[i].dump());
        }
        module.server->json(SYSTEMS, json{{"Members", members}}.dump());
    }

    // Runs the meta-scan; the messages and requests recorded before are forgotten.
    json run() { return module.run_metascan<rf::system_health_metascan>(REQUEST_ID, SENSOR_ID); }

    std::vector<progress> progress_sent() const {
        return rf::testing::progress_of(module.messages->of_type("metascan_progress"), SENSOR_ID, REQUEST_ID);
    }

    // The progress message sent for one system: system_step(77, 2, 3) is the value 77 with the
    // text "#:metascan.getting_system_info[2,3]", that is, the second of three systems.
    static progress system_step(int value, int number, int count) {
        return {value, "#:metascan.getting_system_info[" + std::to_string(number) + "," + std::to_string(count) + "]"};
    }

    in_process_module module;
};

// The two steps sent before the number of systems is known, so their values are fixed. The first
// system's step repeats the value 66, and the later ones spread over what is left up to 100.
const progress INITIALIZING{33, "#:metascan.initializing[]"};
const progress GETTING_SYSTEMS{66, "#:metascan.getting_systems[]"};

TEST_F(system_health_metascan_test, every_system_gets_an_entry_with_its_settings) {
    serve_systems({full_system(1), full_system(2), full_system(3)});
    const auto result = run();
    EXPECT_EQ(result.at("sensor_id"), SENSOR_ID);
    EXPECT_EQ(result.at("request_id"), REQUEST_ID);
    EXPECT_EQ(result.at("response_code"), 0);
    // The order matters as well as the set: the entry points come first, then the collection, then
    // one request per member in the order of "Members".
    EXPECT_EQ(module.server->requested, (strings{"/redfish", "/redfish/v1/", SYSTEMS, system_path(1), system_path(2),
                                                 system_path(3)}));
    EXPECT_THAT(progress_sent(), ElementsAre(INITIALIZING, GETTING_SYSTEMS, system_step(66, 1, 3),
                                             system_step(77, 2, 3), system_step(88, 3, 3)));

    const auto& entries = result.at("entries");
    // An assertion that ends the test, since the loop below indexes three entries and would read
    // past the end of a shorter list.
    ASSERT_EQ(entries.size(), 3U);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto n = std::to_string(i + 1);
        const auto& entry = entries[static_cast<std::size_t>(i)];
        const std::string display = "System Health: Server " + n + " (Asset " + n + ")";
        // The display text is made of values from the server, so there is nothing to translate and
        // both forms of the message are the same string.
        EXPECT_EQ(entry.at("display"), (json{{"transport", display}, {"text", display}}));
        const std::string group = GROUP;
        EXPECT_EQ(entry.at("settings"), (json{{group + "path", system_path(i + 1)},
                                              {group + "uuid", "uuid-" + n},
                                              {group + "name", "Server " + n},
                                              {group + "model", "Model " + n},
                                              {group + "manufacturer", "Maker"},
                                              {group + "serialnumber", "SN-" + n},
                                              {group + "assettag", "Asset " + n}}));
    }

    strings expected_log{"Initialize: system_health_metascan version is: 0.79.0.15989",
                         "Initializing Redfish connection"};
    const auto log = module.messages->log_texts(7);
    EXPECT_EQ(strings(log.begin(), log.begin() + 2), expected_log);
    strings steps;
    for (const auto& line : log) {
        // Drops the lines that trace single requests and responses, which leaves the steps of the
        // meta-scan itself. The colon in the prefix is needed: "Requesting available systems" is a
        // step and has to stay.
        if (!line.starts_with("Requesting: ") && !line.starts_with("Response: ")) {
            steps.push_back(line);
        }
    }
    EXPECT_THAT(steps, ElementsAre("Initialize: system_health_metascan version is: 0.79.0.15989",
                                   "Initializing Redfish connection", "Requesting available systems", "Found Systems:",
                                   "Requesting available information for system 1 of 3",
                                   "  - Maker Model 1 Server 1 (SN-1, Asset 1)",
                                   "Requesting available information for system 2 of 3",
                                   "  - Maker Model 2 Server 2 (SN-2, Asset 2)",
                                   "Requesting available information for system 3 of 3",
                                   "  - Maker Model 3 Server 3 (SN-3, Asset 3)"));
    EXPECT_TRUE(module.messages->log_texts(6).empty());
}

// Each case removes or empties properties of one system and checks both the display text and the
// stored settings. The display shows the asset tag, then the serial number if the tag is missing
// or empty, then "n/a". The settings do not follow that chain: a missing asset tag or UUID is
// stored as an empty text, while the other properties become "n/a".
TEST_F(system_health_metascan_test, missing_properties_take_their_fallbacks) {
    struct fallback_case {
        std::string name;
        json system;
        std::string display;
        std::map<std::string, std::string> settings;  // fields that differ from full_system(1)
    };
    // Starts from a new full system on each call, so the cases do not affect each other. Erasing a
    // member differs from setting it to "", which is why the empty asset tag is built separately
    // below.
    auto without = [](std::initializer_list<const char*> members) {
        auto system = full_system(1);
        for (const auto* member : members) {
            system.erase(member);
        }
        return system;
    };
    auto empty_asset_tag = full_system(1);
    empty_asset_tag["AssetTag"] = "";
    const std::vector<fallback_case> cases{
        {"asset tag shown", full_system(1), "System Health: Server 1 (Asset 1)", {}},
        {"empty asset tag: serial number", empty_asset_tag, "System Health: Server 1 (SN-1)", {{"assettag", ""}}},
        {"no asset tag: serial number", without({"AssetTag"}), "System Health: Server 1 (SN-1)", {{"assettag", ""}}},
        {"neither", without({"AssetTag", "SerialNumber"}), "System Health: Server 1 (n/a)",
         {{"assettag", ""}, {"serialnumber", "n/a"}}},
        {"no name", without({"Name"}), "System Health: n/a (Asset 1)", {{"name", "n/a"}}},
        {"no UUID", without({"UUID"}), "System Health: Server 1 (Asset 1)", {{"uuid", ""}}},
        {"nothing at all", json::parse(R"({"Id": "1"})"), "System Health: n/a (n/a)",
         {{"uuid", ""}, {"name", "n/a"}, {"model", "n/a"}, {"manufacturer", "n/a"}, {"serialnumber", "n/a"},
          {"assettag", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve_systems({c.system});
        const auto result = run();
        ASSERT_EQ(result.at("entries").size(), 1U);
        const auto& entry = result.at("entries")[0];
        EXPECT_EQ(entry.at("display").at("transport"), c.display);
        // The settings of full_system(1), which the case then overrides field by field. For "no
        // UUID" only "uuid" changes to an empty text and the other six keep these values. The path
        // comes from the link, so no case changes it.
        std::map<std::string, std::string> expected{{"path", system_path(1)},       {"uuid", "uuid-1"},
                                                    {"name", "Server 1"},           {"model", "Model 1"},
                                                    {"manufacturer", "Maker"},      {"serialnumber", "SN-1"},
                                                    {"assettag", "Asset 1"}};
        for (const auto& [field, value] : c.settings) {
            expected[field] = value;
        }
        json expected_settings = json::object();
        for (const auto& [field, value] : expected) {
            expected_settings[std::string{GROUP} + field] = value;
        }
        EXPECT_EQ(entry.at("settings"), expected_settings);
    }
}

TEST_F(system_health_metascan_test, progress_for_five_systems) {
    std::vector<json> systems;
    for (int i = 1; i <= 5; ++i) {
        systems.push_back(full_system(i));
    }
    serve_systems(systems);
    const auto result = run();
    EXPECT_EQ(result.at("entries").size(), 5U);
    EXPECT_THAT(progress_sent(),
                ElementsAre(INITIALIZING, GETTING_SYSTEMS, system_step(66, 1, 5), system_step(72, 2, 5),
                            system_step(79, 3, 5), system_step(86, 4, 5), system_step(93, 5, 5)));
}

TEST_F(system_health_metascan_test, no_systems_fail_with_the_catalog_message) {
    // A collection without "Members" is treated like one with an empty list: both give the catalog
    // message and not an error about a missing field.
    for (const auto* collection : {R"({"Members": []})", R"({"Name": "Computer Systems"})"}) {
        SCOPED_TRACE(collection);
        module.server->json(SYSTEMS, collection);
        const auto result = run();
        EXPECT_EQ(result.at("response_code"), 5);
        EXPECT_TRUE(result.at("entries").empty());
        EXPECT_EQ(result.at("message"),
                  (json{{"transport", "#:error.no_systems_found[]"}, {"text", "No systems found."}}));
        EXPECT_THAT(progress_sent(), ElementsAre(INITIALIZING, GETTING_SYSTEMS));
        const auto log = module.messages->log_texts();
        // Guards the iterator arithmetic below, which needs at least three log lines.
        ASSERT_GE(log.size(), 3U);
        EXPECT_THAT(strings(log.end() - 3, log.end()),
                    ElementsAre("Found Systems:", "  - No systems found.", "No systems found."));
        EXPECT_THAT(module.messages->log_texts(6), ElementsAre("  - No systems found."));
    }
}

// Entries already built for earlier systems are thrown away when a later one fails, so the host
// gets either the full list or none. The step for system 2 is still sent, because progress is
// reported before the request, and system 3 is never asked for.
TEST_F(system_health_metascan_test, a_system_that_cannot_be_read_drops_every_entry) {
    serve_systems({full_system(1), full_system(2), full_system(3)});
    module.server->reply(system_path(2), 404, "{}");
    const auto result = run();
    EXPECT_EQ(result.at("response_code"), 5);
    EXPECT_TRUE(result.at("entries").empty());
    EXPECT_THAT(result.at("message").at("transport").get<std::string>(),
                ::testing::StartsWith("#:libresthelper.error.not_found["));
    EXPECT_THAT(progress_sent(), ElementsAre(INITIALIZING, GETTING_SYSTEMS, system_step(66, 1, 3),
                                             system_step(77, 2, 3)));
    EXPECT_EQ(module.server->requested.back(), system_path(2));
}

TEST_F(system_health_metascan_test, errors_of_the_service_end_the_meta_scan) {
    struct error_case {
        std::string name;
        std::string root;
        std::string systems;
        mm::libi18n::i18n_msg message;
    };
    // A usable root for the cases whose fault lies further down, in the collection or in the link
    // of a member.
    const std::string root = R"({"Systems": {"@odata.id": "/redfish/v1/Systems"}})";
    const std::vector<error_case> cases{
        {"no Systems in the root", R"({"Chassis": {"@odata.id": "/redfish/v1/Chassis"}})", "{}",
         rf::i18n_strings::error_service_not_found_in("Systems", "Redfish root service")},
        {"a member without a link", root, R"({"Members": [{"Name": "x"}]})",
         mm::libparser::i18n_strings::libparser_error_empty_result("@odata\\.id")},
        {"a member link whose fragment names nothing", root,
         R"({"Members": [{"@odata.id": "/redfish/v1/Systems/1#/Nothing"}]})",
         rf::i18n_strings::error_resource_invalid("/redfish/v1/Systems/1#/Nothing")},
    };
    // System 1 must exist so that the last case gets past the request and fails on the fragment
    // "#/Nothing". Without this document the fake server could only answer with an HTTP error.
    module.server->json(system_path(1), full_system(1).dump());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        module.server->json("/redfish/v1/", c.root);
        module.server->json(SYSTEMS, c.systems);
        const auto result = run();
        EXPECT_EQ(result.at("response_code"), 5);
        EXPECT_TRUE(result.at("entries").empty());
        EXPECT_EQ(result.at("message").at("transport"), c.message.transport_form);
        EXPECT_EQ(result.at("message").at("text"), c.message.english_text);
    }
}

// The host hands an entry's settings back when it creates the sensor: they read back unchanged.
TEST_F(system_health_metascan_test, a_sensor_reads_back_the_settings_of_an_entry) {
    auto odd = full_system(1);
    // Dots, commas and brackets also occur in setting keys and in the transport form of messages,
    // and the last two bytes are an "é" in UTF-8. The name has to pass through unchanged by any of
    // these.
    odd["Name"] = "Rack 4.2, slot [7] \xc3\xa9";
    serve_systems({odd});
    const auto result = run();
    auto block = rf::testing::connection_block();
    for (const auto& [key, value] : result.at("entries")[0].at("settings").items()) {
        // Adds the entry's settings to a block that already holds the connection values, since the
        // sensor's settings are built from both together.
        block.values[key] = value.get<std::string>();
    }
    const rf::settings::system_health_sensor sensor_settings{block};
    const auto& group = sensor_settings.metascan_section.group;
    EXPECT_EQ(group.path, system_path(1));
    EXPECT_EQ(group.uuid, "uuid-1");
    EXPECT_EQ(group.name, "Rack 4.2, slot [7] \xc3\xa9");
    EXPECT_EQ(group.to_map(rf::settings::system_health_metascan_section::SECTION_NAME).size(), 7U);
}

}  // namespace
