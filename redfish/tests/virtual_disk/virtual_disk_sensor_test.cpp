/*
 * Drives the virtual disk sensor in process against a scripted server and checks the result
 * messages, log lines and requests that follow. The fixture serves one system, one volume and two
 * healthy drives; a test changes one of those documents, serves it again and scans. The scan goes
 * from system to volume to the linked drives, and the channels carry volume health, capacity and
 * four drive counts. The tests also separate problems that are merely counted or read as zero,
 * which leave the response code at 0, from those that end the scan with response code 3.
 */
#include <redfish/virtual_disk_sensor.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <libjsonparser/i18n_strings.hpp>
#include <libresthelper/exceptions.hpp>
#include <libresthelper/i18n_strings.hpp>
#include <libzorihelper/i18n_strings.hpp>
#include <redfish/i18n_strings.hpp>

#include "../../src/lookups/lookup_health.hpp"
#include "support/in_process_module.hpp"
#include "support/result_values.hpp"

namespace {

namespace mm = tarvolin::monitoring_modules;
namespace rf = mm::redfish;
using nlohmann::json;
using rf::testing::in_process_module;
using rf::testing::map_settings;
using rf::testing::values_of;
using strings = std::vector<std::string>;
using values = std::map<int, std::int64_t>;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int SENSOR_ID = 17;
// The trailing dot is part of the prefix: a setting key is this text followed directly by the
// member name, such as "disk_path".
constexpr auto GROUP = "virtual_disk_metascan_section.virtual_disk_metascan_group.";
constexpr auto SYSTEM_PATH = "/redfish/v1/Systems/1";
constexpr auto VOLUME_PATH = "/redfish/v1/Systems/1/Storage/1/Volumes/1";
// Both the served system and the default settings use this value, so the UUID comparison passes
// unless a test changes one side.
constexpr auto UUID = "3b9c7e10-5d2a-4f61-9e83-2a4b6c8d0e1f";

// The same text serves as the link in the volume, the "@odata.id" of the drive and the address it
// is served under. The three must agree, or the scan would ask for a path with no drive behind it.
std::string drive_path(int n) {
    return "/redfish/v1/Systems/1/Storage/1/Drives/" + std::to_string(n);
}

// The parameters are three strings in the order UUID, volume path, system path, so swapped
// arguments still compile. A test that wants another system path has to pass the first two as
// well.
map_settings sensor_block(const std::string& system_uuid = UUID, const std::string& disk_path = VOLUME_PATH,
                          const std::string& system_path = SYSTEM_PATH) {
    auto block = rf::testing::connection_block();
    block.values["logging"] = "enabled";
    block.values[std::string{GROUP} + "disk_path"] = disk_path;
    block.values[std::string{GROUP} + "system_path"] = system_path;
    block.values[std::string{GROUP} + "system_uuid"] = system_uuid;
    for (const auto* shown : {"disk_name", "capacity", "raid_level", "physical_disk_count", "system_name"}) {
        block.values[std::string{GROUP} + shown] = "";
    }
    return block;
}

// A drive with its serial number and service label; status members only where given.
json drive(int n, std::optional<std::string> state, std::optional<std::string> health) {
    json status = json::object();
    if (state) {
        status["State"] = *state;
    }
    if (health) {
        status["Health"] = *health;
    }
    json resource{{"@odata.id", drive_path(n)},
                  {"Name", "Drive " + std::to_string(n)},
                  {"SerialNumber", "SN" + std::to_string(n)},
                  {"PhysicalLocation", {{"PartLocation", {{"ServiceLabel", "Bay " + std::to_string(n)}}}}}};
    // Without a state and a health the drive has no "Status" member at all, rather than an empty
    // one. With just one of them, "Status" exists and lacks the other, which lets a test tell a
    // missing state from a missing health.
    if (state || health) {
        resource["Status"] = status;
    }
    return resource;
}

// Builds links to drives 0 to count - 1, in that order, which is also the order in which the tests
// expect requests and failure texts. A count of 0 still yields a "Drives" member, holding an empty
// array. The drives themselves are not served here: a test that links more than the fixture's two
// must serve the others.
json drive_links(int count) {
    json links = json::array();
    for (int n = 0; n < count; ++n) {
        links.push_back({{"@odata.id", drive_path(n)}});
    }
    return {{"Drives", links}};
}

// The service label and serial number are rebuilt from n exactly as drive() writes them, so the
// two functions have to change together. For n = 1 they are "Bay 1" and "SN1".
std::string failure_text(int n, const std::string& health_display) {
    return rf::i18n_strings::error_drive_failed("Bay " + std::to_string(n), "SN" + std::to_string(n), health_display)
        .transport_form;
}

// Keeps the order of the entries as sent. The map from values_of sorts by channel id and would
// hide a wrong order.
std::vector<int> value_order(const json& result) {
    std::vector<int> ids;
    for (const auto& entry : result.at("values")) {
        ids.push_back(entry.at("id").get<int>());
    }
    return ids;
}

// Maps the counts to channel ids 2 to 5. All four keys are present even for a count of 0, so
// comparing with this map also requires that the sensor reports its zero counts.
values drive_counts(std::int64_t critical, std::int64_t warning, std::int64_t ok, std::int64_t offline) {
    return {{2, critical}, {3, warning}, {4, ok}, {5, offline}};
}

// Drops channels 0 and 1, volume health and capacity, so that a comparison with drive_counts()
// depends on the drives alone.
values drive_values(const json& result) {
    auto found = values_of(result);
    found.erase(0);
    found.erase(1);
    return found;
}

class virtual_disk_sensor_test : public ::testing::Test {
protected:
    virtual_disk_sensor_test() {
        module.server->json("/redfish/v1/", R"({"@odata.id": "/redfish/v1/", "UUID": "root"})");
        serve_system(json{{"@odata.id", SYSTEM_PATH}, {"UUID", UUID}});
        // The capacity digits are also searched for as text by a later test, so they must appear
        // in the dumped volume just once and in this form.
        volume = {{"@odata.id", VOLUME_PATH},
                  {"Name", "System Volume"},
                  {"CapacityBytes", 960197124096},
                  {"Status", {{"State", "Enabled"}, {"Health", "OK"}, {"HealthRollup", "OK"}}},
                  {"Links", drive_links(2)}};
        serve_volume();
        serve_drive(drive(0, "Enabled", "OK"));
        serve_drive(drive(1, "Enabled", "OK"));
    }

    void serve_system(const json& system) { module.server->json(SYSTEM_PATH, system.dump()); }
    void serve_volume() { module.server->json(VOLUME_PATH, volume.dump()); }
    // Takes the address from the resource's own "@odata.id", so a drive served again replaces the
    // answer of the drive with the same number.
    void serve_drive(const json& resource) {
        module.server->json(resource.at("@odata.id").get<std::string>(), resource.dump());
    }

    std::shared_ptr<rf::virtual_disk_sensor> create(const map_settings& block = sensor_block(),
                                                    const std::unordered_map<int, std::string>& known = {}) {
        return module.create_sensor<rf::virtual_disk_sensor>(SENSOR_ID, block, known);
    }

    // Scans and returns the one result; the messages and requests recorded before are forgotten.
    json scan(rf::virtual_disk_sensor& sensor) { return module.scan(sensor); }

    // Creates the sensor and scans it once.
    json scan_once(const map_settings& block = sensor_block()) {
        // A new sensor for each call makes this a first scan every time, including the requests to
        // the entry points. The answers set on module.server stay in place between calls, which is
        // why looping tests must overwrite or erase what the previous case served.
        const auto sensor = create(block);
        return scan(*sensor);
    }

    // The sensor's own lines of the last scan at severity 7: no banners, requests or responses.
    strings reading_lines() const { return module.messages->own_log_texts(7); }

    in_process_module module;
    // The editable volume document. A change reaches the sensor only after serve_volume(), because
    // the server is handed the dumped text and not this object.
    json volume;
};

// For "OK" and for the joined drive texts, both members carry the same string. Errors that end a
// scan can have an English text different from the transport form, so tests for those compare the
// members separately.
json message(const std::string& text) {
    return json{{"transport", text}, {"text", text}};
}

TEST_F(virtual_disk_sensor_test, construction_announces_all_six_channels) {
    const auto sensor = create();
    const auto announced = module.messages->of_type("dynamic_channel");
    struct channel_case {
        int id;
        std::string name;
        int unit;
        std::string lookup;
        int int_option_3;
        bool has_limit_2;
        bool has_limit_4;
    };
    // The rows are in the order of announcement, since they are compared by index. Critical drives
    // use limit 4, while warning and offline drives use limit 2; the ok count has no limit.
    const std::vector<channel_case> cases{
        {0, "channel.virtual_disk_status", 0, "lookup_health", 0, false, false},
        {1, "channel.capacity", 3, "", 9, false, false},
        {2, "channel.drives_critical", 10, "", 0, false, true},
        {3, "channel.drives_warning", 10, "", 0, true, false},
        {4, "channel.drives_ok", 10, "", 0, false, false},
        {5, "channel.drives_offline", 10, "", 0, true, false},
    };
    // Must be an ASSERT: the loop below indexes announced by the position in cases, and a shorter
    // list would be read past its end.
    ASSERT_EQ(announced.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(announced[i].at("sensor_id"), SENSOR_ID);
        const auto& definition = announced[i].at("channel");
        EXPECT_EQ(definition.at("id"), c.id);
        EXPECT_EQ(definition.at("name"), c.name);
        EXPECT_EQ(definition.at("mode"), 1);
        EXPECT_EQ(definition.at("unit"), c.unit);
        EXPECT_EQ(definition.at("custom_unit"), "");
        EXPECT_EQ(definition.at("lookup"), c.lookup);
        EXPECT_EQ(definition.at("int_option_3"), c.int_option_3);
        // Limits are expected to be enabled exactly when one of the two flags is set, so channels
        // 2, 3 and 5 have them enabled and 0, 1 and 4 do not.
        EXPECT_EQ(definition.at("limits_enabled").get<bool>(), c.has_limit_2 || c.has_limit_4);
        EXPECT_FALSE(definition.at("has_limit_1").get<bool>());
        EXPECT_EQ(definition.at("has_limit_2").get<bool>(), c.has_limit_2);
        EXPECT_FALSE(definition.at("has_limit_3").get<bool>());
        EXPECT_EQ(definition.at("has_limit_4").get<bool>(), c.has_limit_4);
        // Both limit values read 0.0 on channels without limits too, so only the has_limit flags
        // tell whether a limit applies.
        EXPECT_EQ(definition.at("limit_2"), 0.0);
        EXPECT_EQ(definition.at("limit_4"), 0.0);
    }
    // Construction makes no request; the connection is first used by a scan.
    EXPECT_TRUE(module.server->requested.empty());
    EXPECT_THAT(module.messages->log_texts(), ElementsAre("#################### Initializing ####################",
                                                          "Redfish Virtual Disk version is: 0.79.0.15989\n"));
}

TEST_F(virtual_disk_sensor_test, channels_the_host_knows_are_not_announced_and_scans_announce_nothing) {
    // The known names differ from the announced ones, "OK" against "channel.drives_ok" for id 4,
    // so it is the id that suppresses an announcement. Of the six channels, 0 and 4 drop out and
    // 1, 2, 3 and 5 remain.
    const auto sensor = create(sensor_block(), {{0, "Virtual Disk Status"}, {4, "OK"}});
    strings names;
    for (const auto& announced : module.messages->of_type("dynamic_channel")) {
        names.push_back(announced.at("channel").at("name"));
    }
    EXPECT_THAT(names, ElementsAre("channel.capacity", "channel.drives_critical", "channel.drives_warning",
                                   "channel.drives_offline"));
    const auto result = scan(*sensor);
    // Channels that were not announced still get their values: being known affects the
    // announcement, not the result.
    EXPECT_EQ(values_of(result).size(), 6U);
    EXPECT_TRUE(module.messages->of_type("dynamic_channel").empty());
}

TEST_F(virtual_disk_sensor_test, the_first_scan_reads_the_entry_points_later_scans_only_the_watched_resources) {
    const auto sensor = create();
    auto result = scan(*sensor);
    const strings resources{SYSTEM_PATH, VOLUME_PATH, drive_path(0), drive_path(1)};
    strings first{"/redfish", "/redfish/v1/"};
    first.insert(first.end(), resources.begin(), resources.end());
    // The comparison is on the whole list, so it fixes the order as well: entry points, system,
    // volume, then drives in link order, each requested once.
    EXPECT_EQ(module.server->requested, first);
    EXPECT_EQ(result.at("sensor_id"), SENSOR_ID);
    EXPECT_EQ(result.at("response_code"), 0);
    EXPECT_EQ(result.at("error_code"), 0);
    EXPECT_EQ(result.at("message"), message("OK"));
    // Health value 2 stands for OK here, and both healthy drives land in channel 4, giving 2 there
    // and 0 in the other three counts.
    EXPECT_EQ(values_of(result), (values{{0, 2}, {1, 960197124096}, {2, 0}, {3, 0}, {4, 2}, {5, 0}}));
    EXPECT_THAT(value_order(result), ElementsAre(0, 1, 2, 3, 4, 5));
    EXPECT_THAT(reading_lines(), ElementsAre("Virtual Disk Health: OK", "Capacity: 960197124096"));
    const auto log = module.messages->log_texts();
    EXPECT_EQ(log.front(), "#################### Enter sensor scan ####################");
    EXPECT_EQ(log.back(), "#################### Exit sensor scan  ####################");
    EXPECT_EQ(log[1], "Requesting: /redfish");

    result = scan(*sensor);
    // The second scan keeps the client and skips the entry points, but requests the four watched
    // resources again instead of reusing documents from the first scan.
    EXPECT_EQ(module.server->requested, resources);
    EXPECT_EQ(values_of(result).size(), 6U);
    EXPECT_EQ(module.transport_settings.size(), 1U);
}

TEST_F(virtual_disk_sensor_test, drives_are_counted_by_health_and_every_drive_not_ok_adds_a_text) {
    volume["Links"] = drive_links(4);
    serve_volume();
    serve_drive(drive(0, "Enabled", "OK"));
    serve_drive(drive(1, "StandbySpare", "Warning"));
    serve_drive(drive(2, "Absent", "OK"));
    serve_drive(drive(3, std::nullopt, std::nullopt));
    const auto result = scan_once();
    // Drive 0 is ok and drive 1 is a warning although it is a spare. Drive 2 is offline because of
    // its state, despite its health "OK", and drive 3 is offline because it has no health. That
    // makes 0 critical, 1 warning, 1 ok and 2 offline.
    EXPECT_EQ(drive_values(result), drive_counts(0, 1, 1, 2));
    // The texts are joined by single spaces in drive order, and the healthy drive 0 adds none.
    // Failed drives change the message but not the response code.
    EXPECT_EQ(result.at("message"), message(failure_text(1, "Warning") + " " + failure_text(2, "Offline / Absent") +
                                            " " + failure_text(3, "Offline / Absent")));
    EXPECT_EQ(result.at("response_code"), 0);
    // The drive without "Status.Health" is logged; the absent one is not even read.
    const auto errors = module.messages->log_texts(3);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_THAT(errors[0], StartsWith("The queried field \"Status.Health\" is empty: "));
}

TEST_F(virtual_disk_sensor_test, a_drive_is_read_only_in_an_accepted_state_and_counts_by_its_health) {
    struct drive_case {
        std::string name;
        std::optional<std::string> state;
        std::optional<std::string> health;
        int channel;
        std::optional<std::string> text;
    };
    // The state is decided before the health: an absent drive with health "Critical" counts in
    // channel 5, not 2. States are matched with their case, so "enabled" is not accepted, while a
    // missing state is. Any health other than the three counted ones falls to channel 5.
    const std::vector<drive_case> cases{
        {"enabled ok", "Enabled", "OK", 4, std::nullopt},
        {"no state counts as enabled", std::nullopt, "OK", 4, std::nullopt},
        {"standby spare", "StandbySpare", "Critical", 2, "Critical"},
        {"in test", "InTest", "OK", 4, std::nullopt},
        {"starting", "Starting", "Warning", 3, "Warning"},
        {"quiesced", "Quiesced", "OK", 4, std::nullopt},
        {"updating", "Updating", "OK", 4, std::nullopt},
        {"qualified", "Qualified", "OK", 4, std::nullopt},
        {"enabled but offline", "Enabled", "Offline", 5, "Offline / Absent"},
        {"unknown health text", "Enabled", "Degraded", 5, "Offline / Absent"},
        {"state in lower case", "enabled", "OK", 5, "Offline / Absent"},
        {"disabled", "Disabled", "OK", 5, "Offline / Absent"},
        {"absent", "Absent", "Critical", 5, "Offline / Absent"},
    };
    volume["Links"] = drive_links(1);
    serve_volume();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve_drive(drive(0, c.state, c.health));
        const auto result = scan_once();
        auto expected = drive_counts(0, 0, 0, 0);
        // Exactly one count becomes 1 and the others must stay 0, so a drive counted in two
        // channels fails the case.
        expected[c.channel] = 1;
        EXPECT_EQ(drive_values(result), expected);
        EXPECT_EQ(result.at("message"), message(c.text ? failure_text(0, *c.text) : "OK"));
    }
}

TEST_F(virtual_disk_sensor_test, a_drive_answered_with_an_http_error_counts_offline_and_its_error_comes_first) {
    volume["Links"] = drive_links(3);
    serve_volume();
    module.server->reply(drive_path(1), 404, R"({"error": "gone"})");
    serve_drive(drive(2, "Enabled", "Critical"));
    const auto result = scan_once();
    // Drive 0 is ok, drive 1 is offline through its 404 and drive 2 is critical, so each of the
    // three is counted once.
    EXPECT_EQ(drive_values(result), drive_counts(1, 0, 1, 1));
    const auto not_found = mm::libresthelper::i18n_strings::libresthelper_error_not_found().transport_form;
    // For the drive that could not be fetched, the request error takes the place of the usual
    // failure text, as no label or serial number was read from it.
    EXPECT_EQ(result.at("message"), message(not_found + " " + failure_text(2, "Critical")));
    strings failures;
    for (const auto& line : reading_lines()) {
        if (line.starts_with("Request failed: ")) {
            failures.push_back(line);
        }
    }
    EXPECT_THAT(failures, ElementsAre("Request failed: " +
                                      mm::libresthelper::i18n_strings::libresthelper_error_not_found().english_text));
    // The 404 for drive 1 does not stop the scan from fetching drive 2.
    EXPECT_EQ(module.server->requested.back(), drive_path(2));
}

TEST_F(virtual_disk_sensor_test, every_error_of_the_request_failed_family_is_a_counted_drive) {
    volume["Links"] = drive_links(2);
    serve_volume();
    module.server->reply(drive_path(0), 401, "{}");
    module.server->fail(drive_path(1), mm::libresthelper::exceptions::request_timeout("30 s"));
    const auto result = scan_once();
    // A rejected login and a timeout on a drive are treated like the 404: both drives count as
    // offline and the scan goes on.
    EXPECT_EQ(drive_values(result), drive_counts(0, 0, 0, 2));
    const auto text = result.at("message").at("transport").get<std::string>();
    EXPECT_THAT(text, StartsWith("#:libresthelper.error.authentication_failed"));
    // The leading space shows that the second error was appended to the first rather than
    // replacing it.
    EXPECT_THAT(text, HasSubstr(" #:libresthelper.error.request_timeout"));
}

TEST_F(virtual_disk_sensor_test, a_drive_failing_otherwise_ends_the_scan_after_all_drives_were_fetched) {
    struct failure_case {
        std::string name;
        std::function<void(rf::testing::fake_transport&)> serve;
        std::string key;
    };
    const std::vector<failure_case> cases{
        {"connection failure",
         [](rf::testing::fake_transport& server) {
             server.fail(drive_path(0), mm::libresthelper::exceptions::connection_failed("reset"));
         },
         "libresthelper.error.connection_failed"},
        {"body that is not JSON", [](rf::testing::fake_transport& server) { server.json(drive_path(0), "<html>"); },
         "libjsonparser.error.parse"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the answer left by the fixture or the previous case, so that only the failure set
        // next applies to drive 0.
        module.server->answers.erase(drive_path(0));
        c.serve(*module.server);
        const auto result = scan_once();
        EXPECT_EQ(result.at("response_code"), 3);
        EXPECT_EQ(result.at("error_code"), 0);
        // Accepts a result without a "values" member as well as one with an empty list; what must
        // not appear is a partial set of counts.
        EXPECT_FALSE(result.contains("values") && !result.at("values").empty());
        EXPECT_THAT(result.at("message").at("transport").get<std::string>(), StartsWith("#:" + c.key));
        // Drive 0 is the one that fails, yet drive 1 is still requested before the error ends the
        // scan.
        EXPECT_EQ(module.server->requested.back(), drive_path(1));
        EXPECT_THAT(module.messages->log_texts(),
                    ::testing::Contains("#################### Exit sensor scan  ####################"));
    }
}

TEST_F(virtual_disk_sensor_test, a_volume_without_drive_links_reports_no_drives_whatever_its_own_health) {
    struct links_case {
        std::string name;
        std::optional<json> links;
    };
    const std::vector<links_case> cases{
        {"no Links", std::nullopt},
        {"no Drives", json{{"Volumes", json::array()}}},
        {"empty Drives", json{{"Drives", json::array()}}},
    };
    // A critical rollup with no drives shows that channel 0 turns to 0 while the message stays
    // "OK": the message depends on the drives, not on the volume's health.
    volume["Status"] = {{"HealthRollup", "Critical"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The volume object lives across the loop, so the links of the previous case have to go
        // first. Without this the first case would still see the fixture's two drives.
        volume.erase("Links");
        if (c.links) {
            volume["Links"] = *c.links;
        }
        serve_volume();
        const auto result = scan_once();
        EXPECT_EQ(values_of(result).at(0), 0);
        EXPECT_EQ(drive_values(result), drive_counts(0, 0, 0, 0));
        EXPECT_EQ(result.at("message"), message("OK"));
        EXPECT_EQ(module.server->requested.back(), VOLUME_PATH);
    }
}

TEST_F(virtual_disk_sensor_test, the_volume_health_comes_from_the_rollup_then_the_health) {
    struct health_case {
        std::string name;
        json status;
        std::int64_t expected;
        strings error_lines;  // prefixes of the severity-3 lines
    };
    // The expected values are 0 for critical, 1 for warning and 3 when no known health is found.
    // "Health" is consulted only if the rollup is missing: with the rollup "Fine" the result is 3
    // and one line is logged, although "Health" says "OK".
    const std::vector<health_case> cases{
        {"rollup decides", {{"HealthRollup", "Critical"}, {"Health", "OK"}}, 0, {}},
        {"health when no rollup", {{"Health", "Warning"}}, 1, {"The queried field \"Status.HealthRollup\" is empty: "}},
        {"neither",
         json::object(),
         3,
         {"The queried field \"Status.HealthRollup\" is empty: ", "The queried field \"Status.Health\" is empty: "}},
        {"unknown rollup text stops",
         {{"HealthRollup", "Fine"}, {"Health", "OK"}},
         3,
         {"The queried field \"Status.HealthRollup\" has an unknown value: "}},
    };
    volume["Links"] = drive_links(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        volume["Status"] = c.status;
        serve_volume();
        const auto result = scan_once();
        EXPECT_EQ(values_of(result).at(0), c.expected);
        const auto errors = module.messages->log_texts(3);
        // Must be an ASSERT, because the loop below uses the index of errors on c.error_lines as
        // well.
        ASSERT_EQ(errors.size(), c.error_lines.size());
        for (std::size_t i = 0; i < errors.size(); ++i) {
            EXPECT_THAT(errors[i], StartsWith(c.error_lines[i]));
        }
        EXPECT_EQ(reading_lines().front(),
                  "Virtual Disk Health: " +
                      rf::lookups::lookup_health{rf::lookups::lookup_health::values(c.expected)}.display());
        EXPECT_EQ(result.at("message"), message("OK"));
    }
}

TEST_F(virtual_disk_sensor_test, the_capacity_is_reported_in_bytes_and_missing_or_mistyped_values_are_zero) {
    struct capacity_case {
        std::string name;
        std::optional<json> value;
        std::int64_t expected;
    };
    // A value of the wrong type gives 0 and is not converted: 1.5 does not become 1, nor true 1.
    // Text holding a decimal number is converted, so "512" gives 512, and a negative number is
    // passed on unchanged.
    const std::vector<capacity_case> cases{
        {"missing", std::nullopt, 0},       {"null", json(nullptr), 0},
        {"fraction", json(1.5), 0},         {"object", json::object(), 0},
        {"boolean", json(true), 0},         {"bytes", json(512), 512},
        {"decimal text", json("512"), 512}, {"largest", json(INT64_MAX), INT64_MAX},
        {"negative", json(-5), -5},
        // Beyond 2^63 a JSON integer never comes out negative: it is of no usable type.
        {"just above the signed range", json(9223372036854775808ULL), 0},
        {"the largest unsigned number", json(18446744073709551615ULL), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        volume.erase("CapacityBytes");
        if (c.value) {
            volume["CapacityBytes"] = *c.value;
        }
        serve_volume();
        const auto result = scan_once();
        // An unusable capacity does not end the scan, so the 0 goes out as an ordinary reading.
        EXPECT_EQ(result.at("response_code"), 0);
        EXPECT_EQ(values_of(result).at(1), c.expected);
        EXPECT_THAT(reading_lines(), ::testing::Contains("Capacity: " + std::to_string(c.expected)));
    }
}

TEST_F(virtual_disk_sensor_test, a_capacity_that_is_no_integer_in_range_reads_as_zero_unless_it_is_a_text) {
    struct capacity_case {
        std::string name;
        std::string body_value;
        bool ends_scan;
    };
    const std::vector<capacity_case> cases{
        {"text without digits", R"("many")", true},
        {"text beyond the signed range", R"("9223372036854775808")", true},
        {"integer beyond 64 bits", "23058430092136940000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = volume.dump();
        // The value is put into the dumped text because a json object cannot hold
        // 23058430092136940000 as an integer, the largest it stores being 18446744073709551615.
        // The 12 is the number of digits replaced. The volume object stays unchanged, so the
        // digits are found again in the next case.
        body.replace(body.find("960197124096"), 12, c.body_value);
        module.server->json(VOLUME_PATH, body);
        const auto result = scan_once();
        // Text that cannot be converted ends the scan, whereas a number too large for 64 bits
        // reads as 0 like other numbers of no usable type.
        if (c.ends_scan) {
            EXPECT_EQ(result.at("response_code"), 3);
            EXPECT_THAT(result.at("message").at("transport").get<std::string>(),
                        StartsWith("#:libjsonparser.error.conversion"));
        } else {
            EXPECT_EQ(result.at("response_code"), 0);
            EXPECT_EQ(values_of(result).at(1), 0);
        }
    }
}

TEST_F(virtual_disk_sensor_test, a_changed_uuid_ends_the_scan_with_both_uuids) {
    struct uuid_case {
        std::string name;
        std::string stored;
        std::optional<std::string> found;
        bool changed;
    };
    // The comparison is exact, so "ABC" and "abc" count as a change. A system that reports no UUID
    // while one is stored is also a change, not a skipped check.
    const std::vector<uuid_case> cases{
        {"same", UUID, UUID, false},
        {"system without uuid", UUID, std::nullopt, true},
        {"stored empty, system with uuid", "", UUID, true},
        {"both empty", "", std::nullopt, false},
        {"case differs", "ABC", "abc", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json system{{"@odata.id", SYSTEM_PATH}};
        if (c.found) {
            system["UUID"] = *c.found;
        }
        serve_system(system);
        const auto result = scan_once(sensor_block(c.stored));
        // An unchanged UUID only needs to let the scan finish; the checks below are for the error
        // message.
        if (!c.changed) {
            EXPECT_EQ(result.at("response_code"), 0);
            continue;
        }
        EXPECT_EQ(result.at("response_code"), 3);
        // The stored UUID comes first and the one found second.
        const auto expected = rf::i18n_strings::error_uuid_changed(c.stored, c.found.value_or(""));
        EXPECT_EQ(result.at("message"),
                  (json{{"transport", expected.transport_form}, {"text", expected.english_text}}));
        // The volume is not read once the system is not the one watched.
        EXPECT_EQ(module.server->requested.back(), SYSTEM_PATH);
    }
}

TEST_F(virtual_disk_sensor_test, a_system_or_volume_that_cannot_be_read_ends_the_scan) {
    struct resource_case {
        std::string name;
        map_settings block;
        std::string transport;
    };
    module.server->reply("/redfish/v1/Systems/1/Storage/1/Volumes/9", 404, "{}");
    module.server->json("/redfish/v1/Systems/2", "{}");
    // A 404 on the volume ends the scan, unlike a 404 on a drive, which is counted. A system
    // answered with an empty object is rejected as an invalid resource even though the request
    // itself succeeded. The error names the configured path, including its fragment.
    const std::vector<resource_case> cases{
        {"volume gone", sensor_block(UUID, "/redfish/v1/Systems/1/Storage/1/Volumes/9"),
         mm::libresthelper::i18n_strings::libresthelper_error_not_found().transport_form},
        {"empty system", sensor_block(UUID, VOLUME_PATH, "/redfish/v1/Systems/2"),
         rf::i18n_strings::error_resource_invalid("/redfish/v1/Systems/2").transport_form},
        // A fragment naming nothing yields no document, which is no system to read.
        {"fragment naming nothing", sensor_block(UUID, VOLUME_PATH, "/redfish/v1/Systems/1#/Nothing"),
         rf::i18n_strings::error_resource_invalid("/redfish/v1/Systems/1#/Nothing").transport_form},
        {"volume fragment naming nothing", sensor_block(UUID, std::string{VOLUME_PATH} + "#/Nothing"),
         rf::i18n_strings::error_resource_invalid(std::string{VOLUME_PATH} + "#/Nothing").transport_form},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = scan_once(c.block);
        EXPECT_EQ(result.at("response_code"), 3);
        EXPECT_EQ(result.at("message").at("transport"), c.transport);
    }
}

TEST_F(virtual_disk_sensor_test, a_health_member_of_the_wrong_type_ends_the_scan) {
    // An object in place of the health text is an error, while a missing rollup would fall back to
    // "Health".
    volume["Status"] = {{"HealthRollup", {{"Value", "OK"}}}};
    serve_volume();
    auto result = scan_once();
    EXPECT_EQ(result.at("response_code"), 3);
    EXPECT_THAT(result.at("message").at("transport").get<std::string>(),
                StartsWith("#:libparser.error.unexpected_type"));

    // The volume is made valid again first, so that the drive served below is the only cause of
    // the second failure.
    volume["Status"] = {{"HealthRollup", "OK"}};
    serve_volume();
    auto ambiguous = drive(0, "Enabled", "OK");
    ambiguous["Status"]["Health"] = json::array({"OK", "Warning"});
    serve_drive(ambiguous);
    result = scan_once();
    // An array as a drive's health ends the scan; a missing or unknown health text would just
    // count the drive as offline.
    EXPECT_EQ(result.at("response_code"), 3);
}

TEST_F(virtual_disk_sensor_test, a_first_scan_that_cannot_build_the_client_is_tried_again_by_the_next) {
    module.server->reply("/redfish/v1/", 401, "{}");
    const auto sensor = create();
    auto result = scan(*sensor);
    EXPECT_EQ(result.at("response_code"), 3);
    EXPECT_THAT(result.at("message").at("transport").get<std::string>(),
                StartsWith("#:libresthelper.error.authentication_failed"));
    // The scan stops at the entry point that refused it and never gets to the system.
    EXPECT_EQ(module.server->requested, (strings{"/redfish", "/redfish/v1/"}));
    // No half-built client is kept after the failure, which is what lets the next scan start over.
    EXPECT_EQ(sensor->client, nullptr);

    module.server->json("/redfish/v1/", R"({"@odata.id": "/redfish/v1/"})");
    result = scan(*sensor);
    EXPECT_EQ(result.at("response_code"), 0);
    // The retry begins at the first entry point again instead of resuming at the request that
    // failed.
    EXPECT_EQ(module.server->requested.front(), "/redfish");
    // Must be an ASSERT, since the next check dereferences the client.
    ASSERT_NE(sensor->client, nullptr);
    // Between scans the sensor keeps its client but none of the documents it read.
    EXPECT_TRUE(sensor->client->cache.empty());
}

TEST_F(virtual_disk_sensor_test, with_logging_disabled_the_sensor_writes_no_line) {
    auto block = sensor_block();
    block.values["logging"] = "disabled";
    const auto result = scan_once(block);
    EXPECT_EQ(result.at("response_code"), 0);
    // The scan forgets earlier messages, so this covers the lines of the scan itself, banners and
    // request lines included, and not those written at construction.
    EXPECT_TRUE(module.messages->of_type("log").empty());
}

}  // namespace
