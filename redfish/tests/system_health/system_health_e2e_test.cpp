// The system health meta-scan and sensor through the nine exports of the built module, against
// the fake Redfish server on our own tree, on edited copies of it and on the shared mockups.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fake_redfish/fake_redfish_server.hpp>
#include <libjsonparser/i18n_strings.hpp>
#include <libparser/i18n_strings.hpp>
#include <module_harness/settings_block.hpp>
#include <redfish/i18n_strings.hpp>
#include <test_peers/temp_dir.hpp>

#include "support/module_with_server.hpp"
#include "support/recorded_messages.hpp"
#include "support/result_values.hpp"
#include "support/tree_oracle.hpp"
#include "support/trees.hpp"

namespace {

namespace mm = tarvolin::monitoring_modules;
namespace fs = std::filesystem;
namespace keys = mm::module_harness::setting_keys;
using mm::module_harness::recorded_message;
using mm::redfish::testing::copy_tree;
using mm::redfish::testing::edit_resource;
using mm::redfish::testing::of_type;
using mm::redfish::testing::small_tree;
using mm::redfish::testing::values_of;
using nlohmann::json;
using strings = std::vector<std::string>;
using values = std::map<int, std::int64_t>;
using ::testing::ElementsAre;
using ::testing::StartsWith;

constexpr auto PASSWORD = "s3cret:pass";
constexpr auto GROUP = "system_health_metascan_section.system_health_metascan_group.";
constexpr int SENSOR_ID = 21;

// The settings of an entry carry this prefix: "path" becomes
// "system_health_metascan_section.system_health_metascan_group.path".
std::string group_key(const std::string& field) {
    return GROUP + field;
}

// The lines of the sensor logs, or of the runtime logs, optionally of one severity; request and
// response lines and banners left out.
strings own_lines(const std::vector<recorded_message>& messages, const std::string& log, int severity = -1) {
    strings lines;
    for (const auto& line : of_type(messages, "log")) {
        const std::string text = line.at("text");
        // Leaves only the lines the module words itself, so that tests can compare complete lists.
        // Since everything starting with "#" is dropped, the clean-up banner has to be looked up
        // in the raw messages.
        if (line.at("log") != log || (severity >= 0 && line.at("severity") != severity) || text.starts_with("#") ||
            text.starts_with("Requesting: ") || text.starts_with("Response: ") || text.starts_with("### ") ||
            text.starts_with("{")) {
            continue;
        }
        lines.push_back(text);
    }
    return lines;
}

std::string transport(const mm::libi18n::i18n_msg& message) {
    return message.transport_form;
}

// The module and the fake server, with this family's meta-scan and sensors.
class session final : public mm::redfish::testing::module_with_server {
public:
    using base = mm::redfish::testing::module_with_server;

    explicit session(const fs::path& tree) : base(tree, PASSWORD, 4) {}

    // The request id 8 is fixed here, and the reply is expected to carry it back.
    json metascan(const mm::module_harness::settings_block& settings) {
        return base::metascan(SENSOR_ID, 8, settings);
    }

    json metascan() { return metascan(block("system_health_metascan")); }

    mm::module_harness::settings_block sensor_block(const std::map<std::string, std::string>& entry_settings) const {
        return base::sensor_block("system_health_sensor", entry_settings);
    }

    // The announced channel ids.
    std::vector<int> create(int sensor_id, const std::map<std::string, std::string>& entry_settings) {
        std::vector<int> ids;
        for (const auto& message : base::create(sensor_id, sensor_block(entry_settings))) {
            ids.push_back(message.at("channel").at("id").get<int>());
        }
        return ids;
    }

    // Reads `last`, so it covers only the most recent call and must be used before the next one.
    std::vector<json> progress() const { return of_type(last, "metascan_progress"); }
};

// Nothing means that the field is absent or an empty text, which lets the caller fall back to
// another field. Any other value that is not a known text gives 3.
std::optional<std::int64_t> health_value(const json& document, const json::json_pointer& field) {
    static const std::map<std::string, std::int64_t> health{{"Critical", 0}, {"Warning", 1}, {"OK", 2}, {"Offline", 3}};
    if (!document.contains(field)) {
        return std::nullopt;
    }
    const auto& value = document.at(field);
    if (value.is_string() && value.get<std::string>().empty()) {
        return std::nullopt;
    }
    // A value that is no string, null included, skips the lookup and ends up as 3, like an unknown
    // text.
    const auto found = value.is_string() ? health.find(value.get<std::string>()) : health.end();
    return found == health.end() ? 3 : found->second;
}

// The small tree's one system as its README and files describe it.
const std::string SMALL_SYSTEM = "/redfish/v1/Systems/1";
// Serves in two ways: as the settings the meta-scan must return for the small tree, and as the
// input from which the edit tests create a sensor without running a meta-scan first.
const std::map<std::string, std::string> SMALL_ENTRY{
    {group_key("path"), SMALL_SYSTEM},
    {group_key("uuid"), "3b9c7e10-5d2a-4f61-9e83-2a4b6c8d0e1f"},
    {group_key("name"), "Example Server"},
    {group_key("model"), "Example Model 100"},
    {group_key("manufacturer"), "Example Systems"},
    {group_key("serialnumber"), "EX100-000123"},
    {group_key("assettag"), "ASSET-0042"},
};
// The order counts, since tests compare the complete list. The entry points are missing on
// purpose: only a sensor's first scan reads them, and with_entry_points() adds them for that case.
const strings SMALL_SCAN_REQUESTS{SMALL_SYSTEM,
                                  "/redfish/v1/Chassis/1",
                                  "/redfish/v1/Chassis/1/Thermal",
                                  "/redfish/v1/Chassis/1/Power",
                                  "/redfish/v1/Chassis/1/PCIeDevices/NIC1",
                                  "/redfish/v1/Chassis/1/PCIeDevices/RAID1",
                                  "/redfish/v1/Chassis/1/PCIeDevices/Slot3",
                                  "/redfish/v1/Systems/1/Storage",
                                  "/redfish/v1/Systems/1/Storage/1",
                                  "/redfish/v1/Systems/1/Storage/1/Drives/0",
                                  "/redfish/v1/Systems/1/Storage/1/Drives/1",
                                  "/redfish/v1/Systems/1/Storage/1/Drives/2",
                                  "/redfish/v1/Systems/1/Storage/1/Drives/3",
                                  "/redfish/v1/Systems/1/Storage/1/Drives/4"};
// Health channels use 0 Critical, 1 Warning, 2 OK and 3 Offline; channel 1 is the power state,
// where 1 is On. Channel 5 is 0 because Fan 2 is Critical, and channel 9 is 1 because the drive in
// Bay 3 reports Warning.
const values SMALL_VALUES{{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 0}, {5, 0}, {6, 2}, {7, 0}, {8, 2}, {9, 1}};

// Takes its own copy, so the shared constant stays unchanged.
strings with_entry_points(strings requests) {
    requests.insert(requests.begin(), {"/redfish", "/redfish/v1/"});
    return requests;
}

// Follows one sensor through its whole life: meta-scan, creation from the entry found, a first
// scan that connects and announces channels, a second that reuses both, and destruction. Each call
// replaces the recorded messages and the request log, so every check has to come before the next
// call.
TEST(system_health_e2e, our_tree_from_meta_scan_to_two_scans) {
    session s{small_tree()};
    ASSERT_TRUE(s.initialised);

    const auto metascan = s.metascan();
    EXPECT_EQ(metascan.at("sensor_id"), SENSOR_ID);
    EXPECT_EQ(metascan.at("request_id"), 8);
    EXPECT_EQ(metascan.at("response_code"), 0);
    // The meta-scan reads the system itself but none of its chassis, storage or drives.
    EXPECT_EQ(s.requested(), (strings{"/redfish", "/redfish/v1/", "/redfish/v1/Systems", SMALL_SYSTEM}));
    // The credentials go out with the very first request too, not only after the server has asked
    // for them.
    for (const auto& request : s.server->requests()) {
        EXPECT_TRUE(request.credentials_sent);
        EXPECT_EQ(request.status, 200);
    }
    strings progress;
    for (const auto& message : s.progress()) {
        progress.push_back(std::to_string(message.at("progress").get<int>()) + " " +
                           message.at("text").get<std::string>());
    }
    // Two stages report 66 percent. The numbers in the last text are the system's position and the
    // count of systems, here 1 of 1.
    EXPECT_THAT(progress, ElementsAre("33 #:metascan.initializing[]", "66 #:metascan.getting_systems[]",
                                      "66 #:metascan.getting_system_info[1,1]"));
    // The complete list is compared, so a changed version or an additional line in the runtime log
    // shows up here.
    EXPECT_THAT(own_lines(s.last, "runtime"),
                ElementsAre("Initialize: system_health_metascan version is: 0.79.0.15989",
                            "Initializing Redfish connection", "Requesting available systems", "Found Systems:",
                            "Requesting available information for system 1 of 1",
                            "  - Example Systems Example Model 100 Example Server (EX100-000123, ASSET-0042)"));
    ASSERT_EQ(metascan.at("entries").size(), 1U);
    const auto& entry = metascan.at("entries")[0];
    const std::string display = "System Health: Example Server (ASSET-0042)";
    EXPECT_EQ(entry.at("display"), (json{{"transport", display}, {"text", display}}));
    const auto settings = entry.at("settings").get<std::map<std::string, std::string>>();
    // The comparison covers the whole map: a setting too many fails just like a missing or
    // different one.
    EXPECT_EQ(settings, SMALL_ENTRY);

    // Creation announces only channels 0 and 1. The component channels depend on what the system
    // links, so they are announced by the first scan.
    EXPECT_THAT(s.create(SENSOR_ID, settings), ElementsAre(0, 1));
    // Creating a sensor sends no request; the connection is made by the first scan.
    EXPECT_TRUE(s.requested().empty());

    auto result = s.scan(SENSOR_ID);
    EXPECT_EQ(s.requested(), with_entry_points(SMALL_SCAN_REQUESTS));
    // All requests of the scan share one connection.
    EXPECT_EQ(s.server->connection_count(), 1U);
    EXPECT_EQ(result.at("response_code"), 0);
    // Failed components are joined with a blank, fans before drives.
    const std::string failures =
        "#:error.fan_failed[Fan 2] " +
        transport(mm::redfish::i18n_strings::error_drive_failed("Bay 3", "EXD0000104", "Warning"));
    EXPECT_EQ(result.at("message"), (json{{"transport", failures}, {"text", failures}}));
    EXPECT_EQ(values_of(result), SMALL_VALUES);
    // Collected in a set because the order of the announcements does not matter here.
    std::set<int> announced;
    for (const auto& message : of_type(s.last, "dynamic_channel")) {
        announced.insert(message.at("channel").at("id").get<int>());
        EXPECT_EQ(message.at("channel").at("lookup"), "lookup_health");
    }
    EXPECT_EQ(announced, (std::set<int>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_THAT(own_lines(s.last, "sensor"), ElementsAre("PowerState: On", "fans_status: Critical",
                                                         "powersupplies_status: OK", "pcie_devices_status: OK",
                                                         "drives_status: Warning"));
    // Severity 3 is where empty and unknown fields are reported, and the small tree has neither.
    EXPECT_TRUE(own_lines(s.last, "sensor", 3).empty());

    // The client and the announced channels outlive the scan, so this one starts at the system and
    // announces nothing, yet must give the same values and message.
    result = s.scan(SENSOR_ID);
    EXPECT_EQ(s.requested(), SMALL_SCAN_REQUESTS);
    EXPECT_EQ(values_of(result), SMALL_VALUES);
    EXPECT_EQ(result.at("message").at("transport"), failures);
    EXPECT_TRUE(of_type(s.last, "dynamic_channel").empty());
    // The sensor's transport keeps its one connection.
    EXPECT_EQ(s.server->connection_count(), 0U);

    // Calls the export directly instead of destroy(), because the sensor log is to hold the banner
    // and nothing else, not merely end with it.
    s.call([&] { return s.library.destroy_sensor_instance(SENSOR_ID); });
    strings sensor_log;
    // own_lines() would drop the banner, as it starts with "#", so the lines are picked by hand.
    for (const auto& line : of_type(s.last, "log")) {
        if (line.at("log") == "sensor") {
            sensor_log.push_back(line.at("text"));
        }
    }
    EXPECT_THAT(sensor_log, ElementsAre("#################### Cleaning Up  ####################"));
}

// A copy of our tree to edit while the server serves it (files are read anew for every request).
class system_health_edit_test : public ::testing::Test {
protected:

    void edit(const std::string& resource, const std::function<void(json&)>& change) const {
        edit_resource(tree, resource, change);
    }

    // A sensor for the small tree's system, created through the exports.
    void create_sensor(int sensor_id = SENSOR_ID) { EXPECT_THAT(s.create(sensor_id, SMALL_ENTRY), ElementsAre(0, 1)); }

    // The order of these members matters: the folder must exist before the tree is copied into it,
    // and the copy before the session serves it. Destruction runs the other way, so the server is
    // gone before the folder.
    mm::test_peers::temp_dir folder;
    fs::path tree = copy_tree(small_tree(), fs::path(folder.path()) / "tree");
    session s{tree};
};

// A meta-scan and a scan both stop at "/redfish" when the password is wrong, but with different
// codes: 5 for the meta-scan and 3 for the scan.
TEST_F(system_health_edit_test, wrong_credentials_end_meta_scans_and_scans_at_the_first_request) {
    auto block = s.block("system_health_metascan");
    block.set_secret(keys::password, "wrong");
    const auto metascan = s.metascan(block);
    EXPECT_EQ(metascan.at("response_code"), 5);
    EXPECT_TRUE(metascan.at("entries").empty());
    EXPECT_THAT(metascan.at("message").at("transport").get<std::string>(),
                StartsWith("#:libresthelper.error.authentication_failed["));
    EXPECT_EQ(s.requested(), strings{"/redfish"});
    EXPECT_EQ(s.server->requests().at(0).status, 401);
    // Only the progress message of the first stage was sent before the failure.
    EXPECT_EQ(s.progress().size(), 1U);

    // session::create() builds its own block with the right password, so this block is made and
    // changed here and handed to the export directly.
    auto settings = s.sensor_block(SMALL_ENTRY);
    settings.set_secret(keys::password, "wrong");
    // Creation is still expected to return 0: it sends no request, so the wrong password is
    // noticed only by the scans.
    s.call([&] { return s.library.create_sensor_instance(SENSOR_ID, settings.serialize()); });
    // The second round shows that a failed connection leaves nothing behind that would change the
    // next attempt.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto result = s.scan(SENSOR_ID);
        EXPECT_EQ(result.at("response_code"), 3);
        EXPECT_TRUE(result.at("values").empty());
        EXPECT_THAT(result.at("message").at("transport").get<std::string>(),
                    StartsWith("#:libresthelper.error.authentication_failed["));
        // The client was never built, so every scan starts at the entry point again.
        EXPECT_EQ(s.requested(), strings{"/redfish"});
    }
}

// Each case breaks one link of the chain from the service root to a system and names the last
// request still made, so the table also fixes where the meta-scan gives up.
TEST_F(system_health_edit_test, missing_services_and_empty_collections) {
    // An empty resource stands for the service root, and progress is the number of messages sent
    // before the error.
    struct service_case {
        std::string name;
        std::string resource;
        std::function<void(json&)> change;
        mm::libi18n::i18n_msg error;
        strings requests;
        std::size_t progress;
    };
    // Kept in a variable because two cases share it and the loop recognises them by it.
    const auto no_systems = mm::redfish::i18n_strings::error_no_systems_found();
    const std::vector<service_case> cases{
        {"no Systems service", "", [](json& root) { root.erase("Systems"); },
         mm::redfish::i18n_strings::error_service_not_found_in("Systems", "Redfish root service"),
         {"/redfish", "/redfish/v1/"}, 2},
        {"empty Systems", "Systems", [](json& systems) { systems["Members"] = json::array(); }, no_systems,
         {"/redfish", "/redfish/v1/", "/redfish/v1/Systems"}, 2},
        {"Systems without members", "Systems", [](json& systems) { systems.erase("Members"); }, no_systems,
         {"/redfish", "/redfish/v1/", "/redfish/v1/Systems"}, 2},
        {"a member without a link", "Systems", [](json& systems) { systems["Members"][0].erase("@odata.id"); },
         mm::libparser::i18n_strings::libparser_error_empty_result("@odata\\.id"),
         {"/redfish", "/redfish/v1/", "/redfish/v1/Systems"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an unedited tree. The old one is removed first because
        // copy_tree() needs a target that does not exist; the running server picks up the new
        // files with its next request.
        fs::remove_all(tree);
        copy_tree(small_tree(), tree);
        edit(c.resource, c.change);
        const auto metascan = s.metascan();
        EXPECT_EQ(metascan.at("response_code"), 5);
        EXPECT_TRUE(metascan.at("entries").empty());
        EXPECT_EQ(metascan.at("message").at("transport"), c.error.transport_form);
        // The meta-scan's message must carry both forms of the error, the transport form and the
        // English text.
        EXPECT_EQ(metascan.at("message").at("text"), c.error.english_text);
        EXPECT_EQ(s.requested(), c.requests);
        EXPECT_EQ(s.progress().size(), c.progress);
        // Only an empty or missing member list is also logged as "No systems found"; a missing
        // service and a member without a link are not.
        if (c.error == no_systems) {
            EXPECT_THAT(own_lines(s.last, "runtime", 6), ElementsAre("  - No systems found."));
        }
    }
}

// A failing system, chassis, PCIe device or storage collection fails the whole scan, with no
// values at all. The cases share one sensor, which also shows that each failure leaves it usable
// for the next case.
TEST_F(system_health_edit_test, status_404_and_bodies_that_are_no_json) {
    struct fault_case {
        std::string name;
        std::string path;
        // The rule sets only what differs from a normal answer, such as the status, the content
        // type or the body.
        mm::fake_redfish::fault_rule rule;
        std::string transport_prefix;
    };
    const std::vector<fault_case> cases{
        {"the system is gone", SMALL_SYSTEM, {.status = 404}, "#:libresthelper.error.not_found["},
        {"the chassis answers HTML", "/redfish/v1/Chassis/1", {.content_type = "text/html", .body = "<html></html>"},
         "#:libjsonparser.error.invalid_content_type["},
        {"a PCIe device answers broken JSON", "/redfish/v1/Chassis/1/PCIeDevices/RAID1", {.body = "{\"Name\": "},
         "#:libjsonparser.error.parse["},
        {"the storage collection has no Content-Type", "/redfish/v1/Systems/1/Storage", {.omit_content_type = true},
         "#:libresthelper.error.header_not_found[Content-Type]"},
    };
    create_sensor();
    // A good scan has to come first: it builds the client, so the scans below are expected to
    // leave out the entry points.
    ASSERT_EQ(s.scan(SENSOR_ID).at("response_code"), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.server->set_fault(c.path, c.rule);
        auto result = s.scan(SENSOR_ID);
        EXPECT_EQ(result.at("response_code"), 3);
        EXPECT_EQ(result.at("error_code"), 0);
        EXPECT_TRUE(result.at("values").empty());
        EXPECT_THAT(result.at("message").at("transport").get<std::string>(), StartsWith(c.transport_prefix));
        // The scan stops at the failing resource; nothing listed after it is requested.
        EXPECT_EQ(s.requested().back(), c.path);

        // The client survives the failure: the next scan reads no entry point.
        s.server->clear_faults();
        result = s.scan(SENSOR_ID);
        EXPECT_EQ(values_of(result), SMALL_VALUES);
        EXPECT_EQ(s.requested(), SMALL_SCAN_REQUESTS);
    }

    // The same fault ends a meta-scan as well, with its own code 5.
    s.server->set_fault(SMALL_SYSTEM, {.status = 404});
    const auto metascan = s.metascan();
    EXPECT_EQ(metascan.at("response_code"), 5);
    EXPECT_THAT(metascan.at("message").at("transport").get<std::string>(),
                StartsWith("#:libresthelper.error.not_found["));
    // All three progress messages were sent, because the system's own stage is announced before
    // its request fails.
    EXPECT_EQ(s.progress().size(), 3U);
}

// Unlike the faults that fail a scan, an unknown health text or a drive that answers 503 is
// absorbed: the scan succeeds, the part counts as Offline and the cause goes to the sensor log.
TEST_F(system_health_edit_test, unknown_health_texts_count_as_offline_and_a_failed_drive_request_as_an_offline_drive) {
    edit("Systems/1", [](json& system) {
        system["Status"]["HealthRollup"] = "Degraded";
        system["PowerState"] = "Standby";
    });
    // Without its rollup, Thermal has to fall back to Health, while the fan gets a text that is no
    // known health.
    edit("Chassis/1/Thermal", [](json& thermal) {
        thermal["Status"].erase("HealthRollup");
        thermal["Fans"][1]["Status"]["Health"] = "Failing";
    });
    create_sensor();
    s.server->set_fault("/redfish/v1/Systems/1/Storage/1/Drives/3", {.status = 503});
    const auto result = s.scan(SENSOR_ID);
    ASSERT_EQ(result.at("response_code"), 0);
    // Starts from the values of the unedited tree, so only the channels touched by the edits are
    // listed. Offline is 3 and OK is 2: an Offline fan or drive beside OK ones leaves the channel
    // at 2. The failing drive was the one in Warning, so channel 9 rises from 1 to 2.
    auto expected = SMALL_VALUES;
    expected[0] = 3;   // an unknown rollup decides, the Health "OK" is not read
    expected[1] = -1;  // an unknown power state
    expected[5] = 2;   // the failing fan counts as Offline, the others are OK
    expected[7] = 2;   // Thermal's own Health after its empty rollup
    expected[9] = 2;   // the drive that cannot be read counts as Offline
    EXPECT_EQ(values_of(result), expected);
    // Offline parts are named in the message although their channels show OK. With no drive data
    // to read, the drive is called by the last part of its link, "3", and its serial number is
    // "n/a".
    const std::string failures =
        "#:error.fan_failed[Fan 2] " +
        transport(mm::redfish::i18n_strings::error_drive_failed("3", "n/a", "Offline / Absent"));
    EXPECT_EQ(result.at("message").at("transport"), failures);
    const auto errors = own_lines(s.last, "sensor", 3);
    // The count is asserted first because the checks below index into the list.
    ASSERT_EQ(errors.size(), 4U);
    EXPECT_THAT(errors[0], StartsWith("The queried field \"Status.HealthRollup\" has an unknown value: "));
    EXPECT_THAT(errors[1], StartsWith("The queried field \"Status.HealthRollup\" is empty: "));
    EXPECT_THAT(errors[2], StartsWith("The queried field \"Status.Health\" has an unknown value: "));
    // The substitute of the drive that could not be read has no health of its own.
    EXPECT_THAT(errors[3], StartsWith("The queried field \"Status.Health\" is empty: "));
    // An unknown power state is logged with severity 7, so it is not among the four errors above.
    EXPECT_THAT(own_lines(s.last, "sensor", 7),
                ::testing::Contains(StartsWith("The queried field \"PowerState\" has an unknown value: ")));
}

// The UUID stored at creation identifies the system. When another one answers at the same path,
// the scan fails with both UUIDs in the message instead of reporting values for the wrong machine.
TEST_F(system_health_edit_test, a_system_whose_uuid_changed_is_no_longer_the_one_monitored) {
    create_sensor();
    // The change comes after a good scan, so it is noticed by a sensor that is already running.
    ASSERT_EQ(s.scan(SENSOR_ID).at("response_code"), 0);
    edit("Systems/1", [](json& system) { system["UUID"] = "00000000-0000-0000-0000-000000000001"; });
    const auto result = s.scan(SENSOR_ID);
    const auto changed = mm::redfish::i18n_strings::error_uuid_changed("3b9c7e10-5d2a-4f61-9e83-2a4b6c8d0e1f",
                                                                       "00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(result.at("response_code"), 3);
    EXPECT_EQ(result.at("message"), (json{{"transport", changed.transport_form}, {"text", changed.english_text}}));
    // The UUID is compared right after the system is read, before any chassis or storage request.
    EXPECT_EQ(s.requested(), strings{SMALL_SYSTEM});
}

// A real server's tree: fragment links to its fans and supplies (added to a copy, since no mockup
// links them from the system), an absent supply, a Critical drive that is not enabled.
class system_health_gpu_server_test : public ::testing::Test {
protected:
    // Skipping here keeps the test body from running, so `s` is never used while it is still null.
    void SetUp() override {
        const auto mockup = mm::redfish::testing::mockup("hpe-cray/XL675d_A100");
        if (!fs::exists(mockup / "index.json")) {
            GTEST_SKIP() << "no mockup at " << mockup;
        }
        copy_tree(mockup, tree);
        s = std::make_unique<session>(tree);
    }

    void edit(const std::string& resource, const std::function<void(json&)>& change) const {
        edit_resource(tree, resource, change);
    }

    mm::test_peers::temp_dir folder;
    fs::path tree = fs::path(folder.path()) / "tree";
    // Created in SetUp(), since the server needs the copied tree, and that exists only when the
    // mockup is present. Declared after the folder, so it is destroyed first.
    std::unique_ptr<session> s;
};

// Scans one sensor twice with edits in between: first the server's own tree, then the same tree
// with fans and supplies linked, a Critical fan and an enabled Critical drive. Channels that were
// missing in the first scan must appear in the second.
TEST_F(system_health_gpu_server_test, the_system_and_its_linked_components) {
    const auto metascan = s->metascan();
    ASSERT_EQ(metascan.at("response_code"), 0);
    ASSERT_EQ(metascan.at("entries").size(), 1U);
    const auto& entry = metascan.at("entries")[0];
    EXPECT_EQ(entry.at("display").at("text"), "System Health: Computer System (JS05NP0896)");
    const auto settings = entry.at("settings").get<std::map<std::string, std::string>>();
    // The path keeps the trailing "/" of the link, and so do the requests below.
    EXPECT_EQ(settings.at(group_key("path")), "/redfish/v1/Systems/1/");
    EXPECT_EQ(settings.at(group_key("uuid")), "38334C44-4735-534A-3035-4E5030383936");
    EXPECT_EQ(settings.at(group_key("assettag")), "");

    s->create(SENSOR_ID, settings);
    auto result = s->scan(SENSOR_ID);
    // Power is not requested as long as the system links no supplies. Thermal is read all the
    // same, and drives are fetched one by one from the storage resource.
    const strings requests{"/redfish/v1/Systems/1/",
                           "/redfish/v1/Chassis/1/",
                           "/redfish/v1/Chassis/1/Thermal/",
                           "/redfish/v1/Systems/1/Storage/",
                           "/redfish/v1/Systems/1/Storage/DE07A000/",
                           "/redfish/v1/Systems/1/Storage/DE07A000/Drives/0",
                           "/redfish/v1/Systems/1/Storage/DE07A000/Drives/3"};
    EXPECT_EQ(s->requested(), with_entry_points(requests));
    EXPECT_EQ(result.at("response_code"), 0);
    // The message names failed fans and drives only; the Warning values of channels 0 and 4 leave
    // it at "OK".
    EXPECT_EQ(result.at("message").at("transport"), "OK");
    // Thermal has no Status and the chassis links no PCIe devices: neither channel is created. The
    // Critical drive is "UnavailableOffline", so only the OK drive counts.
    EXPECT_EQ(values_of(result), (values{{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 1}, {9, 2}}));
    EXPECT_EQ(own_lines(s->last, "sensor", 3).size(), 3U);

    // The fragments are written without a leading "/", as in "#Fans/0", so the sensor has to cope
    // with that form.
    edit("Systems/1", [](json& system) {
        system["Links"]["CooledBy"] = json::array({{{"@odata.id", "/redfish/v1/Chassis/1/Thermal/#Fans/0"}},
                                                   {{"@odata.id", "/redfish/v1/Chassis/1/Thermal/#Fans/1"}}});
        system["Links"]["PoweredBy"] = json::array({{{"@odata.id", "/redfish/v1/Chassis/1/Power/#PowerSupplies/0"}},
                                                    {{"@odata.id", "/redfish/v1/Chassis/1/Power/#PowerSupplies/4"}}});
    });
    // The fan is at index 1, linked by "#Fans/1", and is named "Fan 2" in the message.
    edit("Chassis/1/Thermal", [](json& thermal) { thermal["Fans"][1]["Status"]["Health"] = "Critical"; });
    // Once enabled, the Critical drive counts, and channel 9 falls from 2 to 0.
    edit("Systems/1/Storage/DE07A000/Drives/3", [](json& drive) { drive["Status"]["State"] = "Enabled"; });
    // The sensor from the first scan is used again, so no entry points are read and channels 5 and
    // 6 join the ones it already has.
    result = s->scan(SENSOR_ID);
    // One request for Thermal and one for Power, however many fragments point into them.
    EXPECT_EQ(s->requested(), (strings{"/redfish/v1/Systems/1/", "/redfish/v1/Chassis/1/",
                                       "/redfish/v1/Chassis/1/Thermal/", "/redfish/v1/Chassis/1/Power/",
                                       "/redfish/v1/Systems/1/Storage/", "/redfish/v1/Systems/1/Storage/DE07A000/",
                                       "/redfish/v1/Systems/1/Storage/DE07A000/Drives/0",
                                       "/redfish/v1/Systems/1/Storage/DE07A000/Drives/3"}));
    // The absent supply (Warning) is ignored; the supplies channel is new and OK.
    EXPECT_EQ(values_of(result), (values{{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 1}, {5, 0}, {6, 2}, {9, 0}}));
    // The drive's SerialNumber is null: it reads as the empty text.
    const std::string failures =
        "#:error.fan_failed[Fan 2] " +
        transport(mm::redfish::i18n_strings::error_drive_failed("Slot=25:Port=Unknown:Box=Unknown:Bay=Unknown", "",
                                                                "Critical"));
    EXPECT_EQ(result.at("message").at("transport"), failures);
}

// Every mockup: the meta-scan lists its systems, and a sensor made from each entry scans twice
// with what the system's own file holds.
class system_health_mockup_test : public ::testing::TestWithParam<std::string> {};

// Expected values come from the files themselves, read with tree_oracle and health_value(), so the
// test holds for every mockup without a table of its own. Only what the system resource states
// directly is compared by value; for the component channels the range and the agreement of two
// scans are checked.
TEST_P(system_health_mockup_test, meta_scan_and_two_scans_of_every_system) {
    const auto tree = mm::redfish::testing::mockup(GetParam());
    if (!fs::exists(tree / "index.json")) {
        GTEST_SKIP() << "no mockup at " << tree;
    }
    const mm::redfish::testing::tree_oracle files{tree};
    session s{tree};
    ASSERT_TRUE(s.initialised);
    const auto links = files.system_links();
    const auto metascan = s.metascan();
    // These two are asserted because the loop reads the entry at each link's index.
    ASSERT_EQ(metascan.at("response_code"), 0);
    ASSERT_EQ(metascan.at("entries").size(), links.size());
    // Three requests come before the systems: the two entry points and the collection. A tree with
    // two systems gives 5 requests and 4 progress messages.
    EXPECT_EQ(s.requested().size(), 3 + links.size());
    EXPECT_EQ(s.progress().size(), 2 + links.size());

    for (std::size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(links[i]);
        const auto system = files.get(links[i]).value();
        const auto settings = metascan.at("entries")[i].at("settings").get<std::map<std::string, std::string>>();
        EXPECT_EQ(settings.at(group_key("path")), links[i]);
        // A missing UUID is stored as the empty text, while a missing name becomes "n/a".
        EXPECT_EQ(settings.at(group_key("uuid")), system.value("UUID", ""));
        EXPECT_EQ(settings.at(group_key("name")), system.value("Name", "n/a"));

        // Each system gets a sensor id of its own, 100, 101 and so on, so no sensor meets the
        // state of another.
        const int sensor_id = 100 + static_cast<int>(i);
        s.create(sensor_id, settings);
        const auto first = s.scan(sensor_id);
        const auto first_requests = s.requested();
        const auto second = s.scan(sensor_id);
        // Two entry points and at least the system itself; the iterator arithmetic in the next
        // check relies on it.
        ASSERT_GE(first_requests.size(), 3U);
        // Without its two entry points, the first scan must have made exactly the requests of the
        // second, in the same order.
        EXPECT_EQ(strings(first_requests.begin() + 2, first_requests.end()), s.requested());
        // A set drops repeated paths, so equal sizes mean that no path was requested twice.
        EXPECT_EQ(std::set<std::string>(first_requests.begin(), first_requests.end()).size(), first_requests.size())
            << "a resource was fetched twice in one scan";

        // The power state is required: a system without it fails the scan with an error naming the
        // field. There are no values to compare then, so the loop goes on with the next system.
        if (!system.contains("PowerState")) {
            const auto message = mm::libparser::i18n_strings::libparser_error_empty_result("PowerState");
            EXPECT_EQ(first.at("response_code"), 3);
            EXPECT_EQ(first.at("message").at("transport"), message.transport_form);
            continue;
        }
        ASSERT_EQ(first.at("response_code"), 0);
        // Nothing changes between the two scans, so values and message have to be identical.
        EXPECT_EQ(values_of(second), values_of(first));
        EXPECT_EQ(second.at("message"), first.at("message"));
        const auto v = values_of(first);
        // The rollup decides whenever it has a text, even an unknown one; Health is asked only
        // without it, and with neither the value is 3.
        const auto status = health_value(system, "/Status/HealthRollup"_json_pointer);
        EXPECT_EQ(v.at(0), status ? *status : health_value(system, "/Status/Health"_json_pointer).value_or(3));
        const std::map<std::string, std::int64_t> power_states{
            {"Off", 0}, {"On", 1}, {"PoweringOff", 2}, {"PoweringOn", 3}};
        const auto state = power_states.find(system.at("PowerState").get<std::string>());
        // An unknown power state is reported as -1, not as 3 like an unknown health.
        EXPECT_EQ(v.at(1), state == power_states.end() ? -1 : state->second);
        const auto processor = health_value(system, "/ProcessorSummary/Status/HealthRollup"_json_pointer);
        // The channel exists only for Critical, Warning or OK. A missing rollup becomes 3 here,
        // and 3 < 3 is false, so the channel must be absent, just as for an Offline processor.
        EXPECT_EQ(v.contains(2), processor.value_or(3) < 3);
        if (v.contains(2)) {
            EXPECT_EQ(v.at(2), *processor);
        }
        for (const auto& [id, value] : v) {
            // Channel 1 is left out because it can be -1; all the others hold a health from 0 to
            // 3.
            if (id != 1) {
                EXPECT_TRUE(value >= 0 && value <= 3) << id << ": " << value;
            }
        }
    }
}

// GoogleTest accepts only letters, digits and "_" in these names and needs them to be unique,
// hence the function that converts the mockup folders.
INSTANTIATE_TEST_SUITE_P(mockups, system_health_mockup_test,
                         ::testing::ValuesIn(mm::redfish::testing::mockup_names()),
                         mm::redfish::testing::mockup_test_name);

}  // namespace
