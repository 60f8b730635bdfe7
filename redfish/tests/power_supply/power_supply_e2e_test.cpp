// The power supply sensor, its meta-scan and the connection check through the nine exports of the
// built module, against the fake Redfish server on our own tree and on the shared mockups.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fake_redfish/fake_redfish_server.hpp>
#include <libjsonparser/i18n_strings.hpp>
#include <libresthelper/i18n_strings.hpp>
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
using mm::redfish::testing::edit_resource;
using mm::redfish::testing::log_lines;
using mm::redfish::testing::of_type;
using mm::redfish::testing::small_tree;
using mm::redfish::testing::tree_oracle;
using mm::redfish::testing::values_of;
using nlohmann::json;
using strings = std::vector<std::string>;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace keys = mm::module_harness::setting_keys;

// Contains a colon and a comma, two characters that are escaped in transport forms, so a request
// that is let in shows that the password arrives unchanged.
constexpr auto PASSWORD = "pa:ss,word";
// Maps the value of channel 0 to the text expected in the scan's log. at() throws for a number
// that is not in the map.
const std::map<std::int64_t, std::string> HEALTH_DISPLAY{
    {0, "Critical"}, {1, "Warning"}, {2, "OK"}, {3, "Offline / Absent"}};

// The module and the fake server, with this family's check, meta-scan and sensor blocks.
class power_supply_module final : public mm::redfish::testing::module_with_server {
public:
    using base = mm::redfish::testing::module_with_server;

    explicit power_supply_module(const fs::path& tree) : base(tree, PASSWORD, 7) {}

    // 5 is the check ID handed to the module, which has to come back in the result.
    json check() { return base::check(5, block("redfish_check")); }

    // 3 is the sensor ID and 11 the request ID; the caller finds both in the result again.
    json metascan() {
        auto result = base::metascan(3, 11, block("power_supply_metascan"));
        // last holds the messages of the latest call, so this must be looked at before another
        // call is made.
        EXPECT_TRUE(of_type(last, "metascan_progress").empty());
        return result;
    }

    // entry_settings are the settings a meta-scan entry carries, or a hand-made set in the error
    // tests.
    mm::module_harness::settings_block sensor_block(const std::map<std::string, std::string>& entry_settings) const {
        return base::sensor_block("power_supply_sensor", entry_settings);
    }
};

// The whole road on one tree: the check, the meta-scan, and a sensor from every entry scanned
// twice, each compared with what the tree's files hold.
void walk_the_whole_road(const fs::path& tree) {
    // The oracle works out the expected requests, entries and values from the tree's files and not
    // through the module, so an error in the module cannot hide in the expectation.
    const tree_oracle oracle{tree};
    power_supply_module module{tree};
    // Without an initialised module nothing below makes sense. ASSERT leaves this function only,
    // which is why the function returns void.
    ASSERT_TRUE(module.initialised);

    const auto check = module.check();
    // The count is optional. An unset one is read as 0 by value_or, so the check must then fail,
    // just as it must for an empty collection.
    const auto systems = oracle.system_count();
    EXPECT_EQ(check.at("success").get<bool>(), systems.value_or(0) > 0);
    EXPECT_EQ(check.at("check_id"), 5);
    // The exact request list is compared just where a count exists, since that is when the root's
    // Systems link can be followed.
    if (systems) {
        const auto root = oracle.get("/redfish/v1").value();
        // The check stops at the Systems collection: version document, service root, collection,
        // and no single system. The link goes through request_path to get the form in which the
        // server records it.
        EXPECT_EQ(module.requested(),
                  (strings{"/redfish", "/redfish/v1/",
                           tree_oracle::request_path(root.at("Systems").at("@odata.id").get<std::string>())}));
    }
    // Not even the first request goes out without credentials, and the check does nothing but
    // read.
    for (const auto& request : module.server->requests()) {
        EXPECT_TRUE(request.credentials_sent);
        EXPECT_EQ(request.method, "GET");
    }
    EXPECT_THAT(log_lines(module.last, "runtime"), Contains("Initialize: redfish_check version is: 0.79.0.15989"));

    const auto metascan = module.metascan();
    const auto expected = oracle.power_supplies();
    EXPECT_EQ(metascan.at("sensor_id"), 3);
    EXPECT_EQ(metascan.at("request_id"), 11);
    // Compares the order and the number of requests, so a resource fetched twice fails as well.
    EXPECT_EQ(module.requested(), expected.requests);
    // A tree without usable supplies is a valid case too: the error must be the one the oracle
    // derived and no entry may come with it. There is nothing to build a sensor from, so the walk
    // ends here.
    if (expected.error) {
        EXPECT_EQ(metascan.at("response_code"), 5);
        EXPECT_EQ(metascan.at("message").at("transport"), *expected.error);
        EXPECT_TRUE(metascan.at("entries").empty());
        return;
    }
    EXPECT_EQ(metascan.at("response_code"), 0);
    EXPECT_EQ(metascan.at("message").at("transport"), "OK");
    const auto& entries = metascan.at("entries");
    // Has to stop on a difference, because the loop uses the same index for both lists.
    ASSERT_EQ(entries.size(), expected.entries.size());

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& want = expected.entries[i];
        SCOPED_TRACE(want.display + " " +
                     want.settings.at("power_supply_metascan_section.power_supply_metascan_group.memberid"));
        EXPECT_EQ(entries[i].at("display"), (json{{"transport", want.display}, {"text", want.display}}));
        // The settings the module delivered, not the oracle's, go into the sensor below. That way
        // the test passes on what one export gave to the next.
        const auto settings = entries[i].at("settings").get<std::map<std::string, std::string>>();
        EXPECT_EQ(settings, want.settings);

        // The first entry gets ID 100, the second 101.
        const int sensor_id = static_cast<int>(i) + 100;
        const auto announced = module.create(sensor_id, module.sensor_block(settings));
        // Creation announces one channel, the status, and sends no request; the other channels
        // have to wait for the first scan.
        ASSERT_EQ(announced.size(), 1U);
        EXPECT_EQ(announced[0].at("channel").at("name"), "channel.power_supply_status");
        EXPECT_TRUE(module.requested().empty());

        // Maps channel IDs to the values expected, computed from the supply as the files hold it.
        const auto values = tree_oracle::power_supply_values(want.supply);
        const auto power_path = tree_oracle::request_path(settings.at(
            "power_supply_metascan_section.power_supply_metascan_group.path"));
        auto result = module.scan(sensor_id);
        // The first scan of a sensor has to find the service before it reads the power resource,
        // hence three requests. The loop expects the same three for the next entry, so what is
        // learnt is kept per sensor.
        EXPECT_EQ(module.requested(), (strings{"/redfish", "/redfish/v1/", power_path}));
        EXPECT_EQ(result.at("response_code"), 0);
        EXPECT_EQ(result.at("message"), (json{{"transport", "OK"}, {"text", "OK"}}));
        EXPECT_EQ(values_of(result), values);
        // Channel 0 was announced at creation, so it is missing from the dynamic ones: six values
        // give five messages.
        EXPECT_EQ(of_type(module.last, "dynamic_channel").size(), values.size() - 1);
        EXPECT_THAT(log_lines(module.last, "sensor"),
                    Contains("Power Supply Health: " + HEALTH_DISPLAY.at(values.at(0))));

        result = module.scan(sensor_id);
        // The second scan goes straight to the power resource and announces no channel again, yet
        // must give the same values.
        EXPECT_EQ(module.requested(), (strings{power_path}));
        EXPECT_EQ(values_of(result), values);
        EXPECT_TRUE(of_type(module.last, "dynamic_channel").empty());

        // Ends this entry's sensor before the next one is created, so one sensor at a time is
        // alive in the walk.
        module.destroy(sensor_id);
    }
}

TEST(power_supply_e2e, the_whole_road_on_our_tree) {
    walk_the_whole_road(small_tree());
}

TEST(power_supply_e2e, our_tree_gives_the_values_it_holds) {
    // Written out once, so that the oracle itself is checked against the tree's own numbers.
    const auto expected = tree_oracle{small_tree()}.power_supplies();
    // Stops the test unless there are two entries, as both are indexed below.
    ASSERT_EQ(expected.entries.size(), 2U);
    EXPECT_EQ(expected.entries[0].display, "Power Supply: Power Supply 1 (EXPSU0000881)");
    // Channel ID first, value second: status 2 is OK, and 92 on channel 1 is the efficiency in
    // percent.
    EXPECT_EQ(tree_oracle::power_supply_values(expected.entries[0].supply),
              (std::map<int, std::int64_t>{{0, 2}, {1, 92}, {2, 230}, {3, 231}, {4, 212}, {5, 26}}));
    EXPECT_EQ(tree_oracle::power_supply_values(expected.entries[1].supply),
              (std::map<int, std::int64_t>{{0, 2}, {1, 91}, {2, 229}, {3, 216}, {4, 198}, {5, 24}}));
}

// The parameter is the name of a mockup, from which the test derives the folder of the tree.
class power_supply_mockup_test : public ::testing::TestWithParam<std::string> {};

TEST_P(power_supply_mockup_test, the_whole_road) {
    const auto tree = mm::redfish::testing::mockup(GetParam());
    // A machine without the mockups skips the test instead of failing it. GTEST_SKIP returns from
    // the body, so the walk does not start on an empty folder.
    if (!fs::exists(tree / "index.json")) {
        GTEST_SKIP() << "no mockup at " << tree;
    }
    walk_the_whole_road(tree);
}

// Creates one test for each mockup name; mockup_test_name gives it its readable ending.
INSTANTIATE_TEST_SUITE_P(mockups, power_supply_mockup_test,
                         ::testing::ValuesIn(mm::redfish::testing::mockup_names()),
                         mm::redfish::testing::mockup_test_name);

// A copy of our tree to edit, served by the fake server.
class power_supply_error_test : public ::testing::Test {
protected:
    // Runs after folder and tree are initialised, so the target path is ready. Copying leaves the
    // shared tree untouched by the edits of a test.
    power_supply_error_test() { fs::copy(small_tree(), tree, fs::copy_options::recursive); }

    // Changes the copy. The tests call this before start(), so the module meets the edited tree
    // from its first request on.
    void edit(const std::string& resource, const std::function<void(json&)>& change) {
        edit_resource(tree, resource, change);
    }

    // A module of its own for every start: the old one is cleaned up first.
    power_supply_module& start() {
        // make_unique alone would build the new module while the old one is still alive, since the
        // assignment frees the old one last. References from an earlier start() are invalid after
        // this line.
        module.reset();
        module = std::make_unique<power_supply_module>(tree);
        return *module;
    }

    // A sensor for supply "0" of Chassis/1, created and announced.
    void create_sensor(int sensor_id, const std::string& memberid = "0",
                       const std::string& path = "/redfish/v1/Chassis/1/Power") {
        const std::string group = "power_supply_metascan_section.power_supply_metascan_group.";
        // Needs a module, so start() must have been called before; the pointer is empty until
        // then.
        auto settings = module->sensor_block({{group + "path", path}, {group + "memberid", memberid}});
        // A failure ends this helper but not the calling test, which then goes on to scan a sensor
        // that may not exist.
        ASSERT_EQ(module->create(sensor_id, settings).size(), 1U);
    }

    // The order of these members matters. tree is initialised from folder, and destruction runs
    // backwards, so the module with its server goes before the folder it serves.
    mm::test_peers::temp_dir folder;
    fs::path tree = fs::path(folder.path()) / "tree";
    std::unique_ptr<power_supply_module> module;
};

TEST_F(power_supply_error_test, wrong_credentials) {
    auto& m = start();
    // Starts from the correct block and replaces the password alone, so a refusal can have no
    // other cause in the settings.
    auto block = m.block("redfish_check");
    block.set_secret(keys::password, "wrong");
    // The export is called directly because check() builds its own block with the right password.
    // call gathers the messages into m.last.
    m.call([&] { return m.library.execute_check(5, block.serialize()); });
    const auto check = of_type(m.last, "check_result").at(0);
    EXPECT_FALSE(check.at("success").get<bool>());
    EXPECT_THAT(log_lines(m.last, "runtime", 0),
                ::testing::ElementsAre(StartsWith("The sensor could not authenticate against the server.")));
    // The refusal of the first request ends the check: no second attempt and no further resource.
    EXPECT_EQ(m.requested(), (strings{"/redfish"}));
    EXPECT_EQ(m.server->requests().at(0).status, 401);

    // Keeps the wrong password and changes just the kind, so the meta-scan meets the same refusal.
    block.set_kind("power_supply_metascan");
    m.call([&] { return m.library.execute_meta_scan(3, 12, block.serialize()); });
    const auto metascan = of_type(m.last, "meta_scan_result").at(0);
    EXPECT_EQ(metascan.at("response_code"), 5);
    EXPECT_THAT(metascan.at("message").at("transport").get<std::string>(),
                StartsWith("#:libresthelper.error.authentication_failed["));
    EXPECT_EQ(m.requested(), (strings{"/redfish"}));
}

TEST_F(power_supply_error_test, missing_services_and_empty_collections) {
    // An empty metascan_error means that the meta-scan has to succeed; metascan_requests is then
    // not compared.
    struct service_case {
        std::string name;
        std::string resource;
        std::function<void(json&)> change;
        bool check_success;
        strings check_errors;
        std::string metascan_error;
        std::size_t metascan_requests;
    };
    // The check depends on Systems and the meta-scan on Chassis, so breaking one of them must
    // leave the other call working.
    const auto no_systems = mm::redfish::i18n_strings::error_service_not_found_in("Systems", "Redfish root service");
    // The empty resource name is the service root. Without a Chassis link the meta-scan ends after
    // two requests, the version document and the root; an empty collection has to be fetched
    // first, which makes three.
    const std::vector<service_case> cases{
        {"no Systems", "", [](json& root) { root.erase("Systems"); }, false, {no_systems.english_text}, "", 0},
        {"no Chassis", "", [](json& root) { root.erase("Chassis"); }, true, {},
         mm::redfish::i18n_strings::error_no_chassis_service_found().transport_form, 2},
        {"empty Systems", "Systems", [](json& systems) { systems["Members"] = json::array(); }, false, {}, "", 0},
        {"Systems without members", "Systems", [](json& systems) { systems.erase("Members"); }, false, {}, "", 0},
        {"empty Chassis", "Chassis", [](json& chassis) { chassis["Members"] = json::array(); }, true, {},
         mm::redfish::i18n_strings::error_no_chassis_found().transport_form, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the copy for every case. Otherwise the Systems link removed by the first case
        // would still be missing in the second, where the check has to succeed.
        fs::remove_all(tree);
        fs::copy(small_tree(), tree, fs::copy_options::recursive);
        edit(c.resource, c.change);
        auto& m = start();
        EXPECT_EQ(m.check().at("success").get<bool>(), c.check_success);
        // An empty collection fails the check without an error line; a missing Systems service
        // also logs one.
        EXPECT_EQ(log_lines(m.last, "runtime", 0), c.check_errors);
        const auto metascan = m.metascan();
        if (c.metascan_error.empty()) {
            EXPECT_EQ(metascan.at("response_code"), 0);
        } else {
            EXPECT_EQ(metascan.at("response_code"), 5);
            EXPECT_EQ(metascan.at("message").at("transport"), c.metascan_error);
            EXPECT_EQ(m.requested().size(), c.metascan_requests);
        }
    }
}

TEST_F(power_supply_error_test, a_supply_the_meta_scan_cannot_read_drops_every_entry) {
    // The first supply stays intact, so the empty entry list shows that one unreadable supply
    // fails the whole meta-scan rather than just its own entry.
    edit("Chassis/1/Power", [](json& power) { power["PowerSupplies"][1].erase("Status"); });
    auto& m = start();
    const auto metascan = m.metascan();
    EXPECT_EQ(metascan.at("response_code"), 5);
    EXPECT_TRUE(metascan.at("entries").empty());
    EXPECT_EQ(metascan.at("message").at("text"), "The queried field \"Status.State\" is empty.");
}

TEST_F(power_supply_error_test, unknown_health_texts_count_as_offline) {
    edit("Chassis/1/Power", [](json& power) {
        // The two supplies are changed in different members: the first gets an unknown health, the
        // second another state. They reach the same status value by different ways.
        power["PowerSupplies"][0]["Status"]["Health"] = "Fine";
        power["PowerSupplies"][1]["Status"]["State"] = "StandbySpare";
    });
    auto& m = start();
    // Two supplies are in the file but one is offered. The sensors below are created by member ID
    // and not from entries, so both can still be scanned.
    EXPECT_EQ(m.metascan().at("entries").size(), 1U);
    create_sensor(1);
    const auto result = m.scan(1);
    // 3 is the value for offline. The reading on channel 4 is still delivered, so a bad health
    // text does not fail the scan.
    EXPECT_EQ(values_of(result).at(0), 3);
    EXPECT_EQ(values_of(result).at(4), 212);
    const auto errors = log_lines(m.last, "sensor", 3);
    // HealthRollup is tried first, is missing and is passed over; Health then holds a text that is
    // not known and ends the search. That makes two error lines, in this order.
    ASSERT_EQ(errors.size(), 2U);
    EXPECT_THAT(errors[0], StartsWith("The queried field \"Status.HealthRollup\" is empty: "));
    EXPECT_THAT(errors[1], StartsWith("The queried field \"Status.Health\" has an unknown value: "));
    EXPECT_THAT(errors[1], HasSubstr("Fine"));

    create_sensor(2, "1");
    // Offline follows from the changed state here, with no lookup error logged, unlike the first
    // supply.
    EXPECT_EQ(values_of(m.scan(2)).at(0), 3);
    EXPECT_TRUE(log_lines(m.last, "sensor", 3).empty());
    EXPECT_THAT(log_lines(m.last, "sensor"), Contains("Power Supply Health: Offline / Absent"));
}

TEST_F(power_supply_error_test, failing_power_resources_fail_the_scan_until_they_recover) {
    auto& m = start();
    create_sensor(1);
    // A good scan first, so that the sensor has its channels and its way to the service before the
    // faults begin. The later scans then ask for the power resource alone.
    ASSERT_EQ(m.scan(1).at("response_code"), 0);

    // rule describes what the server does instead of answering normally. transport_prefix is
    // compared with the start of the message, so it may leave out arguments that vary.
    struct fault_case {
        std::string name;
        mm::fake_redfish::fault_rule rule;
        std::string transport_prefix;
    };
    // The rules name just the member they change and leave the others at their defaults. The bare
    // prefix #: accepts any translatable message, where the exact error is left open.
    const std::vector<fault_case> cases{
        {"not JSON", {.body = "PowerSupplies: none"}, "#:libjsonparser.error.parse["},
        {"HTML", {.content_type = "text/html"}, "#:libjsonparser.error.invalid_content_type["},
        {"no content type", {.omit_content_type = true}, "#:"},
        {"404", {.status = 404}, mm::libresthelper::i18n_strings::libresthelper_error_not_found().transport_form},
        {"503", {.status = 503}, "#:libresthelper.error."},
        {"an empty object", {.body = "{}"},
         mm::redfish::i18n_strings::error_resource_invalid("/redfish/v1/Chassis/1/Power").transport_form},
        {"connection closed", {.close_connection = true}, "#:libresthelper.error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault applies to this path, the one resource that a later scan reads.
        m.server->set_fault("/redfish/v1/Chassis/1/Power", c.rule);
        const auto result = m.scan(1);
        // A failed scan reports response code 3, carries a message and delivers no values at all,
        // not even those of the scan before.
        EXPECT_EQ(result.at("response_code"), 3);
        EXPECT_EQ(result.at("error_code"), 0);
        EXPECT_TRUE(result.at("values").empty());
        EXPECT_THAT(result.at("message").at("transport").get<std::string>(), StartsWith(c.transport_prefix));
        // The closing line has to be the last one in the log even when the scan fails.
        EXPECT_EQ(log_lines(m.last, "sensor").back(), "#################### Exit sensor scan  ####################");

        // The same sensor is scanned again without being created anew, so recovery must not need
        // outside help.
        m.server->clear_faults();
        const auto recovered = m.scan(1);
        EXPECT_EQ(recovered.at("response_code"), 0);
        EXPECT_EQ(values_of(recovered).size(), 6U);
        // A single request shows that the failure did not make the sensor forget what it learnt in
        // its first scan.
        EXPECT_EQ(m.requested(), (strings{"/redfish/v1/Chassis/1/Power"}));
    }
}

TEST_F(power_supply_error_test, a_sensor_whose_supply_or_resource_is_gone) {
    auto& m = start();
    // The path is valid, so the resource is read and just the search for member 9 in it fails.
    create_sensor(1, "9");
    auto result = m.scan(1);
    EXPECT_EQ(result.at("response_code"), 3);
    EXPECT_EQ(result.at("message").at("transport"),
              mm::redfish::i18n_strings::error_no_power_supply_found("9").transport_form);

    // Creating the sensor works although the chassis does not exist, because creation sends no
    // request; the error appears at the scan.
    create_sensor(2, "0", "/redfish/v1/Chassis/9/Power");
    result = m.scan(2);
    EXPECT_EQ(result.at("message").at("transport"),
              mm::libresthelper::i18n_strings::libresthelper_error_not_found().transport_form);
    // Here the server itself refuses an unknown path; no fault rule is set.
    EXPECT_EQ(m.server->requests().back().status, 404);
    // The request and the refused response were logged before the error.
    EXPECT_THAT(log_lines(m.last, "sensor"), Contains("Requesting: /redfish/v1/Chassis/9/Power"));
}

TEST_F(power_supply_error_test, readings_that_are_missing_or_not_numbers) {
    edit("Chassis/1/Power", [](json& power) {
        // The reference is needed: a copy would be changed and thrown away, and the tree would
        // stay as it was.
        auto& first = power["PowerSupplies"][0];
        first.erase("EfficiencyPercent");
        first["PowerCapacityWatts"] = nullptr;
        power["PowerSupplies"][1]["LineInputVoltage"] = "n/a";
    });
    auto& m = start();
    create_sensor(1);
    const auto result = m.scan(1);
    // Channels 1 and 5 are left out. The efficiency was removed, and the output load needs the
    // capacity, which is null; the other four values are still delivered.
    EXPECT_EQ(values_of(result), (std::map<int, std::int64_t>{{0, 2}, {2, 230}, {3, 231}, {4, 212}}));
    const auto lines = log_lines(m.last, "sensor", 7);
    EXPECT_THAT(lines, Contains("EfficiencyPercent: Not available"));
    EXPECT_THAT(lines, Contains("PowerCapacityWatts: Not available, so 'Output Load' is also not available"));

    create_sensor(2, "1");
    // A text in place of a number is treated differently from a missing or null one: it fails the
    // whole scan instead of leaving out one channel.
    const auto failed = m.scan(2);
    EXPECT_EQ(failed.at("response_code"), 3);
    EXPECT_EQ(failed.at("message").at("transport"),
              mm::libjsonparser::i18n_strings::libjsonparser_error_conversion("n/a", "integer").transport_form);
}

TEST_F(power_supply_error_test, a_sensor_block_without_a_group_key_creates_nothing) {
    auto& m = start();
    const std::string group = "power_supply_metascan_section.power_supply_metascan_group.";
    auto settings = m.sensor_block({{group + "path", "/redfish/v1/Chassis/1/Power"}, {group + "memberid", "0"}});
    // The block is complete but for this one declared setting, so the refused creation comes from
    // the missing key alone.
    settings.erase(group + "model");
    EXPECT_TRUE(m.create(1, settings, 2).empty());
    EXPECT_TRUE(of_type(m.last, "sensor_scan_result").empty());
    // Scanning the ID anyway must reach no sensor, which shows in the server receiving no request.
    m.call([&] { return m.library.execute_sensor_scan(1); }, 2);
    EXPECT_TRUE(m.requested().empty());
}

}  // namespace
