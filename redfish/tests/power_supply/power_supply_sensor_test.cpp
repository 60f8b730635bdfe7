/*
 * Runs power_supply_sensor in process against a fake server. The settings name a Power resource
 * and a MemberId; create() builds the sensor from them and scan() returns the JSON result of one
 * scan. The first scan builds the client, then a scan reads the Power resource, finds the supply,
 * puts its health on channel 0 and its readings on channels 1 to 5, announcing a channel when it
 * first has a value. scan() forgets the messages recorded before it, so what construction
 * announced or logged must be read before the first scan.
 */
#include <redfish/power_supply_sensor.hpp>

#include <algorithm>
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
#include <libparser/i18n_strings.hpp>
#include <libresthelper/exceptions.hpp>
#include <libresthelper/i18n_strings.hpp>
#include <redfish/i18n_strings.hpp>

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
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int SENSOR_ID = 42;
constexpr auto POWER_PATH = "/redfish/v1/Chassis/1/Power";
// Ends in a dot, so a field name can be appended directly.
constexpr auto GROUP = "power_supply_metascan_section.power_supply_metascan_group.";

// Gives a value to every channel. The output load is worked out from two members: 230 of 750 watts
// is 30.67 percent and is reported as 30. The health comes from HealthRollup; there is no Health
// member.
constexpr auto FULL_SUPPLY = R"({"MemberId": "0", "Name": "PSU 1", "Status": {"State": "Enabled", "HealthRollup": "OK"},
    "EfficiencyPercent": 94, "LineInputVoltage": 230, "PowerInputWatts": 245, "LastPowerOutputWatts": 230,
    "PowerCapacityWatts": 750})";

// The smallest block the sensor accepts: connection settings, logging, and the path and MemberId
// that pick the supply.
map_settings sensor_block(const std::string& memberid = "0", const std::string& path = POWER_PATH) {
    auto block = rf::testing::connection_block();
    block.values["logging"] = "enabled";
    block.values[std::string{GROUP} + "path"] = path;
    block.values[std::string{GROUP} + "memberid"] = memberid;
    // These fields may be empty but must be there; the last test removes one and the sensor can no
    // longer be created.
    for (const auto* shown : {"name", "model", "manufacturer", "serialnumber"}) {
        block.values[std::string{GROUP} + shown] = "";
    }
    return block;
}

class power_supply_sensor_test : public ::testing::Test {
protected:
    power_supply_sensor_test() {
        // The root needs no links, because the sensor goes straight to the path in its settings
        // and does not walk the chassis.
        module.server->json("/redfish/v1/", R"({"@odata.id": "/redfish/v1/"})");
        serve_supplies(std::string{"["} + FULL_SUPPLY + "]");
    }

    // Takes the JSON text of the whole array, so a test can also serve several supplies or odd
    // elements.
    void serve_supplies(const std::string& supplies) {
        module.server->json(POWER_PATH, R"({"@odata.id": "/redfish/v1/Chassis/1/Power", "PowerSupplies": )" +
                                            supplies + "}");
    }

    void serve_supply(const std::string& supply) { serve_supplies("[" + supply + "]"); }

    // known maps channel ids to names the host already has; a channel listed there is not
    // announced again.
    std::shared_ptr<rf::power_supply_sensor> create(const map_settings& block = sensor_block(),
                                                    const std::unordered_map<int, std::string>& known = {}) {
        return module.create_sensor<rf::power_supply_sensor>(SENSOR_ID, block, known);
    }

    // Scans and returns the one result; the messages recorded before are forgotten.
    json scan(rf::power_supply_sensor& sensor) { return module.scan(sensor); }

    // The sensor's own lines of the last scan: no banners and no request or response lines.
    strings scan_lines() const { return module.messages->own_log_texts(7); }

    // Definitions sent since the messages were last forgotten: those of construction before the
    // first scan, and those of the last scan afterwards.
    std::vector<json> announced() const { return module.messages->of_type("dynamic_channel"); }

    in_process_module module;
};

TEST_F(power_supply_sensor_test, construction_announces_only_the_status_channel) {
    const auto sensor = create();
    const auto channels = announced();
    ASSERT_EQ(channels.size(), 1U);
    EXPECT_EQ(channels[0].at("sensor_id"), SENSOR_ID);
    const auto& status = channels[0].at("channel");
    EXPECT_EQ(status.at("id"), 0);
    EXPECT_EQ(status.at("name"), "channel.power_supply_status");
    EXPECT_EQ(status.at("lookup"), "lookup_health");
    EXPECT_EQ(status.at("unit"), 0);
    EXPECT_EQ(status.at("mode"), 1);
    EXPECT_FALSE(status.at("limits_enabled").get<bool>());
    // Construction talks to no server, so a sensor can be created while its server is down; errors
    // show up in the first scan.
    EXPECT_TRUE(module.server->requested.empty());
    EXPECT_THAT(module.messages->log_texts(),
                ElementsAre("#################### Initializing ####################",
                            "Redfish Power Supply version is: 0.79.0.15989\n"));
}

TEST_F(power_supply_sensor_test, a_channel_the_host_knows_is_registered_without_announcement) {
    // Channels 0 and 4 are known. They still get their values, and only the four others are
    // announced, during the scan.
    const auto sensor = create(sensor_block(), {{0, "Power Supply Status"}, {4, "Output Watts"}});
    EXPECT_TRUE(announced().empty());
    const auto result = scan(*sensor);
    EXPECT_EQ(values_of(result).at(0), 2);
    EXPECT_EQ(values_of(result).at(4), 230);
    strings names;
    for (const auto& channel : announced()) {
        names.push_back(channel.at("channel").at("name"));
    }
    EXPECT_THAT(names, ElementsAre("channel.power_efficiency", "channel.input_voltage", "channel.input_watts",
                                   "channel.output_load"));
}

TEST_F(power_supply_sensor_test, the_first_scan_reads_the_entry_points_later_scans_only_the_power_resource) {
    const auto sensor = create();
    auto result = scan(*sensor);
    // The first two requests build the client and happen once; the third is the reading itself.
    EXPECT_EQ(module.server->requested, (strings{"/redfish", "/redfish/v1/", POWER_PATH}));
    EXPECT_EQ(result.at("sensor_id"), SENSOR_ID);
    EXPECT_EQ(result.at("response_code"), 0);
    EXPECT_EQ(result.at("error_code"), 0);
    EXPECT_EQ(result.at("message"), (json{{"transport", "OK"}, {"text", "OK"}}));
    // Channel 0 is 2 for OK, and channel 5 is 230 * 100 / 750 = 30 with the fraction dropped. The
    // capacity has no channel of its own and appears in the log only.
    EXPECT_EQ(values_of(result), (std::map<int, std::int64_t>{{0, 2}, {1, 94}, {2, 230}, {3, 245}, {4, 230}, {5, 30}}));
    EXPECT_THAT(scan_lines(), ElementsAre("Power Supply Health: OK", "EfficiencyPercent: 94", "LineInputVoltage: 230",
                                          "PowerInputWatts: 245", "(Last)PowerOutputWatts: 230",
                                          "PowerCapacityWatts: 750", "Output Load: 30"));
    const auto log = module.messages->log_texts();
    EXPECT_EQ(log.front(), "#################### Enter sensor scan ####################");
    EXPECT_EQ(log.back(), "#################### Exit sensor scan  ####################");
    // The client's first request follows the opening banner, so building the client is part of the
    // scan.
    EXPECT_EQ(log[1], "Requesting: /redfish");
    EXPECT_EQ(module.messages->log_texts(7).size(), log.size());
    // Five and not six: the status channel was announced by the constructor, and scan() has
    // forgotten that message.
    EXPECT_EQ(announced().size(), 5U);
    // Announcements precede the result that carries their values.
    EXPECT_EQ(module.messages->types().back(), "log");
    EXPECT_EQ(module.messages->of_type("sensor_scan_result").size(), 1U);

    result = scan(*sensor);
    EXPECT_EQ(module.server->requested, (strings{POWER_PATH}));
    EXPECT_EQ(values_of(result).size(), 6U);
    // A definition is sent once in the sensor's life, not once per scan.
    EXPECT_TRUE(announced().empty());
    ASSERT_EQ(module.transport_settings.size(), 1U);
    // Between scans the sensor keeps its client but none of the documents it read.
    ASSERT_NE(sensor->client, nullptr);
    EXPECT_TRUE(sensor->client->cache.empty());
}

// Each scan is a call of its own: its requests are counted from its start (the first scan's with
// the two that build the client), however many scans came before.
TEST_F(power_supply_sensor_test, every_scan_counts_its_requests_anew) {
    const auto sensor = create();
    std::vector<std::size_t> counted;
    for (int i = 0; i < 3; ++i) {
        scan(*sensor);
        counted.push_back(sensor->client->requests_sent());
    }
    // Three for the first scan, which asks for /redfish, the service root and the Power resource,
    // then one each. A count that ran on would give 3, 4, 5.
    EXPECT_EQ(counted, (std::vector<std::size_t>{3, 1, 1}));
}

TEST_F(power_supply_sensor_test, reading_channels_carry_their_units_and_limits) {
    const auto sensor = create();
    scan(*sensor);
    // Keyed by channel id, so the checks do not depend on the order of the announcements.
    std::map<int, json> definitions;
    for (const auto& message : announced()) {
        EXPECT_EQ(message.at("sensor_id"), SENSOR_ID);
        definitions[message.at("channel").at("id").get<int>()] = message.at("channel");
    }
    struct channel_case {
        int id;
        std::string name;
        int unit;
        std::string custom_unit;
    };
    // Volts and watts share unit 8 and differ in their custom text; efficiency and load have unit
    // 5 and no custom text.
    const std::vector<channel_case> cases{{1, "channel.power_efficiency", 5, ""},
                                          {2, "channel.input_voltage", 8, "V"},
                                          {3, "channel.input_watts", 8, "W"},
                                          {4, "channel.output_watts", 8, "W"},
                                          {5, "channel.output_load", 5, ""}};
    // An equal count rules out a channel beyond the five listed; a missing one would make at()
    // throw below.
    ASSERT_EQ(definitions.size(), cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& definition = definitions.at(c.id);
        EXPECT_EQ(definition.at("name"), c.name);
        EXPECT_EQ(definition.at("mode"), 1);
        EXPECT_EQ(definition.at("unit"), c.unit);
        EXPECT_EQ(definition.at("custom_unit"), c.custom_unit);
        EXPECT_EQ(definition.at("lookup"), "");
        // Limits are set for the output load alone, with 90 and 99 as limits 2 and 4. The other
        // channels carry 0 there, which means nothing while their has_limit flags are false.
        const bool load = c.id == 5;
        EXPECT_EQ(definition.at("limits_enabled").get<bool>(), load);
        EXPECT_EQ(definition.at("has_limit_2").get<bool>(), load);
        EXPECT_EQ(definition.at("has_limit_4").get<bool>(), load);
        EXPECT_FALSE(definition.at("has_limit_1").get<bool>());
        EXPECT_FALSE(definition.at("has_limit_3").get<bool>());
        EXPECT_EQ(definition.at("limit_2").get<double>(), load ? 90.0 : 0.0);
        EXPECT_EQ(definition.at("limit_4").get<double>(), load ? 99.0 : 0.0);
    }
}

TEST_F(power_supply_sensor_test, the_supply_is_found_by_its_member_id) {
    // The third supply has no MemberId, yet the scan succeeds, so the search must stop at the
    // first match. Going through the whole list would fail on it.
    serve_supplies(R"([{"MemberId": "0", "LineInputVoltage": 100}, {"MemberId": "1", "LineInputVoltage": 200},
        {"LineInputVoltage": 300}])");
    auto sensor = create(sensor_block("1"));
    EXPECT_EQ(values_of(scan(*sensor)).at(2), 200);

    // A numeric MemberId compares in its text form.
    serve_supplies(R"([{"MemberId": 7, "LineInputVoltage": 700}])");
    // The MemberId is part of the settings, so another supply needs another sensor.
    sensor = create(sensor_block("7"));
    EXPECT_EQ(values_of(scan(*sensor)).at(2), 700);
}

TEST_F(power_supply_sensor_test, scans_that_cannot_find_the_supply_fail_with_the_catalog_message) {
    struct failure_case {
        std::string name;
        std::string power;
        mm::libi18n::i18n_msg message;
    };
    const auto not_found = rf::i18n_strings::error_no_power_supply_found("5");
    // The sensor looks for "5". Ids are compared whole and unchanged, so "5a" and " 5" do not
    // match. A supply without a MemberId ends the search with an error even if the right one comes
    // after it, and a resource without a supply list counts as having no match.
    const std::vector<failure_case> cases{
        {"no match", R"({"PowerSupplies": [{"MemberId": "0"}, {"MemberId": "1"}]})", not_found},
        {"case differs", R"({"PowerSupplies": [{"MemberId": "5a"}, {"MemberId": " 5"}]})", not_found},
        {"no supplies", R"({"Name": "Power"})", not_found},
        {"an element before the match has no MemberId", R"({"PowerSupplies": [{"Name": "x"}, {"MemberId": "5"}]})",
         mm::libparser::i18n_strings::libparser_error_empty_result("MemberId")},
        {"supplies are no array of objects", R"({"PowerSupplies": [1, 2]})",
         mm::libparser::i18n_strings::libparser_error_unexpected_type("uint64")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        module.server->json(POWER_PATH, c.power);
        const auto sensor = create(sensor_block("5"));
        const auto result = scan(*sensor);
        // A sensor reports failure as response code 3 with error code 0 and no values; the tests
        // below expect the same.
        EXPECT_EQ(result.at("response_code"), 3);
        EXPECT_EQ(result.at("error_code"), 0);
        EXPECT_TRUE(result.at("values").empty());
        EXPECT_EQ(result.at("message").at("transport"), c.message.transport_form);
        EXPECT_EQ(result.at("message").at("text"), c.message.english_text);
        const auto log = module.messages->log_texts();
        // Keeps log.size() - 2 from wrapping around on a short log.
        ASSERT_GE(log.size(), 2U);
        // The error is logged before the closing banner, which is written even when the scan
        // fails.
        EXPECT_EQ(log[log.size() - 2], c.message.english_text);
        EXPECT_EQ(log.back(), "#################### Exit sensor scan  ####################");
    }
}

TEST_F(power_supply_sensor_test, health_follows_state_rollup_and_health_in_that_order) {
    // severity_3_prefixes lists the starts of the error lines expected, in order; an empty list
    // means that none may be written.
    struct health_case {
        std::string name;
        std::string status;  // the supply's "Status" member, or empty for none
        std::int64_t health;
        strings severity_3_prefixes;
    };
    // The state is looked at first: any value but Enabled, null included, gives 3, and the health
    // members are not even read, since "Bogus" in both logs no error. A missing state counts as
    // enabled. Then HealthRollup decides if it has a known value. Missing or empty, it is logged
    // and Health is used instead; null or unknown, as "Ok" with a small k, it gives 3 without a
    // look at Health. If Health is missing as well, the result is 3 after two errors.
    const std::vector<health_case> cases{
        {"rollup wins", R"({"State": "Enabled", "HealthRollup": "Critical", "Health": "OK"})", 0, {}},
        {"standby spare", R"({"State": "StandbySpare", "HealthRollup": "Bogus", "Health": "Bogus"})", 3, {}},
        {"rollup absent", R"({"State": "Enabled", "Health": "Warning"})", 1,
         {"The queried field \"Status.HealthRollup\" is empty: "}},
        {"rollup null", R"({"State": "Enabled", "HealthRollup": null, "Health": "OK"})", 3,
         {"The queried field \"Status.HealthRollup\" has an unknown value: "}},
        {"rollup unknown", R"({"HealthRollup": "Ok", "Health": "OK"})", 3,
         {"The queried field \"Status.HealthRollup\" has an unknown value: "}},
        {"state null", R"({"State": null, "Health": "OK"})", 3, {}},
        {"state missing counts as enabled", R"({"Health": "Warning", "HealthRollup": ""})", 1,
         {"The queried field \"Status.HealthRollup\" is empty: "}},
        {"no status at all", "", 3,
         {"The queried field \"Status.HealthRollup\" is empty: ", "The queried field \"Status.Health\" is empty: "}},
    };
    // The text the health line shows for each value; 3 covers a supply that is not in use as well
    // as a health that cannot be told.
    const std::map<std::int64_t, std::string> display{
        {0, "Critical"}, {1, "Warning"}, {2, "OK"}, {3, "Offline / Absent"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty status leaves the member out altogether, which is different from serving it as
        // an empty object or null.
        serve_supply(R"({"MemberId": "0", "LineInputVoltage": 120)" +
                     (c.status.empty() ? std::string{} : R"(, "Status": )" + c.status) + "}");
        const auto sensor = create();
        const auto result = scan(*sensor);
        EXPECT_EQ(result.at("response_code"), 0);
        const auto values = values_of(result);
        EXPECT_EQ(values.at(0), c.health);
        EXPECT_EQ(values.at(2), 120);  // readings are reported whatever the health
        const auto errors = module.messages->log_texts(3);
        // An assertion and not an expectation, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(errors.size(), c.severity_3_prefixes.size());
        for (std::size_t i = 0; i < errors.size(); ++i) {
            EXPECT_THAT(errors[i], StartsWith(c.severity_3_prefixes[i]));
        }
        EXPECT_THAT(scan_lines(), ::testing::Contains("Power Supply Health: " + display.at(c.health)));
    }
}

TEST_F(power_supply_sensor_test, readings_and_output_load) {
    // members is JSON text put into the supply as it stands. values leaves out channel 0, which is
    // added below, and empty lines mean that the log of the case is not compared.
    struct reading_case {
        std::string name;
        std::string members;
        std::map<int, std::int64_t> values;  // health (channel 0) is always 2 here
        strings lines;                       // after the health line
    };
    // The load is output * 100 / capacity in whole numbers, cut toward zero: 749 of 750 gives 99
    // and -230 of 750 gives -30. Dividing first in floating point would turn 29 of 100 into
    // 28.999... and so into 28. The output comes from LastPowerOutputWatts or, if that is missing
    // or of no usable type, from PowerOutputWatts. A capacity that is missing, unusable, 0 or
    // negative gives no load but leaves the output in place. For the largest output and a capacity
    // of 1, the load would not fit the channel.
    const std::vector<reading_case> cases{
        {"last output absent, output present",
         R"("PowerOutputWatts": 230, "PowerCapacityWatts": 750)",
         {{4, 230}, {5, 30}},
         {"EfficiencyPercent: Empty", "EfficiencyPercent: Not available", "LineInputVoltage: Empty",
          "LineInputVoltage: Not available", "PowerInputWatts: Empty", "PowerInputWatts: Not available",
          "LastPowerOutputWatts: Empty", "(Last)PowerOutputWatts: 230", "PowerCapacityWatts: 750", "Output Load: 30"}},
        {"749 of 750", R"("LastPowerOutputWatts": 749, "PowerCapacityWatts": 750)", {{4, 749}, {5, 99}}, {}},
        {"29 of 100 is exact", R"("LastPowerOutputWatts": 29, "PowerCapacityWatts": 100)", {{4, 29}, {5, 29}}, {}},
        {"57 of 100 is exact", R"("LastPowerOutputWatts": 57, "PowerCapacityWatts": 100)", {{4, 57}, {5, 57}}, {}},
        {"negative output drops the fraction toward zero",
         R"("LastPowerOutputWatts": -230, "PowerCapacityWatts": 750)", {{4, -230}, {5, -30}}, {}},
        {"capacity 0", R"("LastPowerOutputWatts": 230, "PowerCapacityWatts": 0)", {{4, 230}},
         {"(Last)PowerOutputWatts: 230", "PowerCapacityWatts: 0"}},
        {"capacity negative", R"("LastPowerOutputWatts": 230, "PowerCapacityWatts": -5)", {{4, 230}},
         {"(Last)PowerOutputWatts: 230", "PowerCapacityWatts: -5"}},
        {"no capacity", R"("LastPowerOutputWatts": 230)", {{4, 230}},
         {"(Last)PowerOutputWatts: 230", "PowerCapacityWatts: Empty",
          "PowerCapacityWatts: Not available, so 'Output Load' is also not available"}},
        {"no output at all", R"("PowerCapacityWatts": 750)", {},
         {"LastPowerOutputWatts: Empty", "PowerOutputWatts: Empty", "(Last)PowerOutputWatts: Not available"}},
        {"efficiency as text", R"("EfficiencyPercent": "94")", {{1, 94}}, {"EfficiencyPercent: 94"}},
        {"efficiency null", R"("EfficiencyPercent": null)", {},
         {"EfficiencyPercent: Unexpected Type: The received value has an unexpected data type. null",
          "EfficiencyPercent: Not available"}},
        {"efficiency with a fraction", R"("EfficiencyPercent": 94.5)", {},
         {"EfficiencyPercent: Unexpected Type: The received value has an unexpected data type. double",
          "EfficiencyPercent: Not available"}},
        {"output of the wrong type falls through to the next member",
         R"("LastPowerOutputWatts": true, "PowerOutputWatts": 100, "PowerCapacityWatts": 200)", {{4, 100}, {5, 50}},
         {"LastPowerOutputWatts: Unexpected Type: The received value has an unexpected data type. bool",
          "(Last)PowerOutputWatts: 100", "PowerCapacityWatts: 200", "Output Load: 50"}},
        {"a reading beyond the signed range is of no usable type, never negative",
         R"("PowerInputWatts": 9223372036854775808)", {},
         {"PowerInputWatts: Unexpected Type: The received value has an unexpected data type. uint64",
          "PowerInputWatts: Not available"}},
        {"an unknown capacity written as the largest unsigned number leaves the load not available",
         R"("LastPowerOutputWatts": 5, "PowerCapacityWatts": 18446744073709551615)", {{4, 5}},
         {"(Last)PowerOutputWatts: 5",
          "PowerCapacityWatts: Unexpected Type: The received value has an unexpected data type. uint64",
          "PowerCapacityWatts: Not available, so 'Output Load' is also not available"}},
        {"an output beyond 64 bits falls through to the next member",
         R"("LastPowerOutputWatts": 123456789012345678901234567890, "PowerOutputWatts": 100)", {{4, 100}},
         {"LastPowerOutputWatts: Unexpected Type: The received value has an unexpected data type. uint64",
          "(Last)PowerOutputWatts: 100"}},
        {"an integer of 400 digits in a member the sensor never reads",
         R"("Oem": {"Vendor": {"Counter": )" + std::string(400, '9') +
             R"(}}, "LastPowerOutputWatts": 230, "PowerCapacityWatts": 750)",
         {{4, 230}, {5, 30}},
         {"(Last)PowerOutputWatts: 230", "PowerCapacityWatts: 750", "Output Load: 30"}},
        {"an output of 400 digits falls through to the next member",
         R"("LastPowerOutputWatts": )" + std::string(400, '9') + R"(, "PowerOutputWatts": 100)", {{4, 100}},
         {"LastPowerOutputWatts: Unexpected Type: The received value has an unexpected data type. uint64",
          "(Last)PowerOutputWatts: 100"}},
        {"numbers beyond a double in members the sensor never reads",
         R"("Oem": {"Vendor": {"Peak": 1e400, "Floor": -1E+999, "Mean": )" + std::string(400, '9') +
             R"(.5}}, "LastPowerOutputWatts": 230, "PowerCapacityWatts": 750)",
         {{4, 230}, {5, 30}},
         {"(Last)PowerOutputWatts: 230", "PowerCapacityWatts: 750", "Output Load: 30"}},
        {"an output beyond a double is a double and falls through to the next member",
         R"("LastPowerOutputWatts": 1E+400, "PowerOutputWatts": 100)", {{4, 100}},
         {"LastPowerOutputWatts: Unexpected Type: The received value has an unexpected data type. double",
          "(Last)PowerOutputWatts: 100"}},
        {"a reading too small for a double is a double of no use",
         R"("PowerInputWatts": 1e-400)", {},
         {"PowerInputWatts: Unexpected Type: The received value has an unexpected data type. double",
          "PowerInputWatts: Not available"}},
        {"a load beyond the channel range is not available",
         R"("LastPowerOutputWatts": 9223372036854775807, "PowerCapacityWatts": 1)", {{4, 9223372036854775807}},
         {"(Last)PowerOutputWatts: 9223372036854775807", "PowerCapacityWatts: 1", "Output Load: Not available"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With no HealthRollup the health comes from Health, so it is OK in each case. The error
        // line this causes has another severity and does not show up in scan_lines().
        serve_supply(R"({"MemberId": "0", "Status": {"Health": "OK"}, )" + c.members + "}");
        const auto sensor = create();
        const auto result = scan(*sensor);
        EXPECT_EQ(result.at("response_code"), 0);
        // The whole map is compared, so a channel that should have no value fails the case if it
        // has one.
        auto expected = c.values;
        expected[0] = 2;
        EXPECT_EQ(values_of(result), expected);
        auto lines = scan_lines();
        // front() and erase() below need at least one line.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "Power Supply Health: OK");
        lines.erase(lines.begin());
        if (!c.lines.empty()) {
            // The expected lines follow each other, from the first of them on.
            const auto first = std::find(lines.begin(), lines.end(), c.lines.front());
            // Stops here if the first expected line is missing, since the range below starts at
            // it.
            ASSERT_NE(first, lines.end()) << c.lines.front();
            // The log may end before all expected lines have come. Cutting the range to what is
            // there keeps it inside the list, and the shorter list then fails the comparison.
            const auto available = static_cast<std::size_t>(lines.end() - first);
            EXPECT_EQ(strings(first, first + static_cast<std::ptrdiff_t>(std::min(available, c.lines.size()))),
                      c.lines);
        }
        // A reading without a value gets no definition either.
        for (const auto& channel : announced()) {
            const int id = channel.at("channel").at("id");
            EXPECT_TRUE(id == 0 || expected.contains(id)) << id;
        }
    }
}

// Missing and null readings, and JSON integers beyond the signed 64-bit range, only make a channel
// unavailable; a text that is no number, or a number beyond that range, fails the whole scan with
// the conversion error.
TEST_F(power_supply_sensor_test, unconvertible_readings_fail_the_scan) {
    struct failure_case {
        std::string name;
        std::string members;
        mm::libi18n::i18n_msg message;
    };
    // A text is converted if it holds a number, as "94" does in the test above; these two cannot
    // be. The same size of number written as a JSON integer would only leave its channel without a
    // value.
    const std::vector<failure_case> cases{
        {"text n/a", R"("LineInputVoltage": "n/a")",
         mm::libjsonparser::i18n_strings::libjsonparser_error_conversion("n/a", "integer")},
        {"text above the signed range", R"("PowerInputWatts": "99999999999999999999")",
         mm::libjsonparser::i18n_strings::libjsonparser_error_conversion("99999999999999999999", "integer")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The missing Status does not fail a scan, it only makes the health 3, so the failure can
        // come from the reading alone.
        serve_supply(R"({"MemberId": "0", )" + c.members + "}");
        const auto sensor = create();
        const auto result = scan(*sensor);
        EXPECT_EQ(result.at("response_code"), 3);
        EXPECT_EQ(result.at("error_code"), 0);
        EXPECT_TRUE(result.at("values").empty());
        EXPECT_EQ(result.at("message").at("transport"), c.message.transport_form);
    }
}

// A scan that fails after a reading drops its values, but the channel it announced stays.
TEST_F(power_supply_sensor_test, a_failing_scan_keeps_the_channels_it_announced_before_the_failure) {
    // The efficiency is read before the voltage, so channel 1 has its value and its announcement
    // when "n/a" ends the scan.
    serve_supply(R"({"MemberId": "0", "Status": {"Health": "OK"}, "EfficiencyPercent": 94, "LineInputVoltage": "n/a"})");
    const auto sensor = create();
    const auto result = scan(*sensor);
    EXPECT_EQ(result.at("response_code"), 3);
    EXPECT_TRUE(result.at("values").empty());
    const auto channels = announced();
    ASSERT_EQ(channels.size(), 1U);
    EXPECT_EQ(channels[0].at("channel").at("name"), "channel.power_efficiency");
    // The status channel from construction and the efficiency channel. Both stay defined, so a
    // later scan that succeeds need not announce them again.
    EXPECT_EQ(sensor->data.channels->definitions.size(), 2U);
}

TEST_F(power_supply_sensor_test, a_reading_that_disappears_leaves_its_channel_defined_without_a_value) {
    const auto sensor = create();
    scan(*sensor);
    // Three of the members that fed the channels are gone and one has changed; none of the old
    // values may show up again.
    serve_supply(R"({"MemberId": "0", "Status": {"State": "Enabled", "Health": "OK"}, "LineInputVoltage": 231})");
    const auto result = scan(*sensor);
    EXPECT_EQ(values_of(result), (std::map<int, std::int64_t>{{0, 2}, {2, 231}}));
    EXPECT_TRUE(announced().empty());
    const auto sensor_channels = sensor->data.channels->definitions;
    // All six channels are still defined, although the last result carried two values.
    EXPECT_EQ(sensor_channels.size(), 6U);
}

TEST_F(power_supply_sensor_test, failures_of_the_service_end_the_scan_and_the_client_is_built_again_only_when_missing) {
    const auto sensor = create();
    // The entry point itself is refused, so the client cannot be built and the sensor is left
    // without one.
    module.server->reply("/redfish", 401, "");
    auto result = scan(*sensor);
    EXPECT_EQ(result.at("response_code"), 3);
    EXPECT_THAT(result.at("message").at("transport").get<std::string>(),
                StartsWith("#:libresthelper.error.authentication_failed["));
    EXPECT_EQ(sensor->client, nullptr);

    // Puts back the entry point that the 401 answer had replaced; the next scan has to read it
    // again.
    module.server->json("/redfish", R"({"v1": "/redfish/v1/"})");
    module.server->reply(POWER_PATH, 404, "");
    result = scan(*sensor);
    // All three requests again, because there was no client to reuse.
    EXPECT_EQ(module.server->requested, (strings{"/redfish", "/redfish/v1/", POWER_PATH}));
    EXPECT_EQ(result.at("message").at("transport"),
              mm::libresthelper::i18n_strings::libresthelper_error_not_found().transport_form);
    // This time the failure came after the client was built, so the client is kept, though none of
    // its documents are.
    ASSERT_NE(sensor->client, nullptr);
    EXPECT_TRUE(sensor->client->cache.empty());

    struct body_case {
        std::string name;
        std::string body;
        std::string content_type;
        std::string key;
    };
    // The first two cases send the same body: as application/json it fails in parsing, as
    // text/html it is turned down for its content type. An empty object does parse but is not
    // accepted as a resource.
    const std::vector<body_case> cases{
        {"not JSON", "<html>", "application/json", "libjsonparser.error.parse"},
        {"HTML", "<html>", "text/html", "libjsonparser.error.invalid_content_type"},
        {"empty object", "{}", "application/json", "error.resource_invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        module.server->json(POWER_PATH, c.body, c.content_type);
        result = scan(*sensor);
        // One request shows that the kept client is used again after each kind of failure.
        EXPECT_EQ(module.server->requested, (strings{POWER_PATH}));
        EXPECT_EQ(result.at("response_code"), 3);
        EXPECT_THAT(result.at("message").at("transport").get<std::string>(), StartsWith("#:" + c.key));
    }

    // The same sensor recovers as soon as the resource is readable, without being created anew.
    serve_supply(FULL_SUPPLY);
    result = scan(*sensor);
    EXPECT_EQ(result.at("response_code"), 0);
    // The refused first client took a transport of its own; the kept one serves every later scan.
    EXPECT_EQ(module.transport_settings.size(), 2U);
}

TEST_F(power_supply_sensor_test, a_path_with_a_fragment_and_query_reads_the_resource_once) {
    const auto sensor = create(sensor_block("0", std::string{POWER_PATH} + "?$expand=.#/Nothing"));
    const auto result = scan(*sensor);
    // Neither the query nor the fragment is sent to the server; the fragment is applied to the
    // document after it has been read.
    EXPECT_EQ(module.server->requested.back(), POWER_PATH);
    // The fragment names nothing, so no supply is listed.
    EXPECT_EQ(result.at("message").at("transport"), rf::i18n_strings::error_no_power_supply_found("0").transport_form);
}

TEST_F(power_supply_sensor_test, destruction_writes_the_clean_up_banner_last) {
    auto sensor = create();
    scan(*sensor);
    // Drops the lines of construction and of the scan, so that what follows comes from destruction
    // alone.
    module.messages->messages.clear();
    // This pointer is the last owner, so the destructor runs here and not at the end of the test.
    sensor.reset();
    EXPECT_THAT(module.messages->log_texts(), ElementsAre("#################### Cleaning Up  ####################"));
}

TEST_F(power_supply_sensor_test, with_logging_disabled_nothing_reaches_the_log) {
    auto block = sensor_block();
    block.values["logging"] = "disabled";
    const auto sensor = create(block);
    const auto result = scan(*sensor);
    // Switching the log off must not change what is measured.
    EXPECT_EQ(values_of(result).size(), 6U);
    // Covers the scan, banners and request lines included; scan() has already forgotten what
    // construction recorded.
    EXPECT_TRUE(module.messages->log_texts().empty());
}

TEST_F(power_supply_sensor_test, a_block_without_a_shown_field_fails_the_settings) {
    auto block = sensor_block();
    block.values.erase(std::string{GROUP} + "model");
    // The error comes out of creating the sensor, so a bad block is noticed before any scan.
    EXPECT_THROW(create(block), mm::libzorihelper::utils::exceptions::setting_not_available);
}

}  // namespace
