/*
 * Checks the system health sensor by running it in process against a fake Redfish service. The
 * fixture keeps the service as a tree of JSON documents by path; a test edits the tree, and scan()
 * serves it, runs one scan and returns the result. A scan reads the system, compares its UUID with
 * the stored one, and follows links to chassis, thermal, fans, power supplies, PCIe devices and
 * drives. Health values are 0 for Critical, 1 for Warning, 2 for OK and 3 for Offline / Absent.
 * Most checks turn on whether a channel already exists, because a value of 3 does not create one.
 */
#include <redfish/system_health_sensor.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <libjsonparser/parser_factories.hpp>
#include <libparser/i18n_strings.hpp>
#include <libresthelper/exceptions.hpp>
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
using values = std::map<int, std::int64_t>;
using ::testing::ElementsAre;
using ::testing::StartsWith;

constexpr int SENSOR_ID = 17;
// Must stay equal to the "UUID" in the system document of healthy_tree(), otherwise the default
// scan ends at the UUID check and reads nothing beyond the system.
constexpr auto UUID = "3b9c7e10-5d2a-4f61-9e83-2a4b6c8d0e1f";
constexpr auto SYSTEM = "/redfish/v1/Systems/1";
constexpr auto CHASSIS = "/redfish/v1/Chassis/1";
constexpr auto THERMAL = "/redfish/v1/Chassis/1/Thermal";
constexpr auto POWER = "/redfish/v1/Chassis/1/Power";
constexpr auto NIC = "/redfish/v1/Chassis/1/PCIeDevices/NIC";
constexpr auto STORAGE = "/redfish/v1/Systems/1/Storage";
constexpr auto STORAGE_1 = "/redfish/v1/Systems/1/Storage/1";
constexpr auto DRIVE_0 = "/redfish/v1/Systems/1/Storage/1/Drives/0";
constexpr auto DRIVE_1 = "/redfish/v1/Systems/1/Storage/1/Drives/1";
constexpr auto GROUP = "system_health_metascan_section.system_health_metascan_group.";

// The position of a name is its channel id, so the order is fixed: known channels are passed by
// id, and several tests write the ids as plain numbers. The enum is unscoped so that a name can be
// used directly as an int key. The ids do not give the order of reporting, where thermal_status
// (7) comes before fans_status (5).
enum channel : int {
    system_status,
    system_powerstate,
    processor_status,
    memory_status,
    chassis_status,
    fans_status,
    powersupplies_status,
    thermal_status,
    pcie_devices_status,
    drives_status
};

// One system with a chassis, two fans and a supply linked by fragment, a NIC and two drives, all OK.
std::map<std::string, json> healthy_tree() {
    // Both fans and the Thermal link of the chassis lead to one document, and a fan is picked out
    // of it by a fragment such as "#/Fans/1". A scan requests that document once for all three
    // uses, so a fault in it can show up through either route.
    return {
        {"/redfish/v1/", json::parse(R"({"Systems": {"@odata.id": "/redfish/v1/Systems"}})")},
        {SYSTEM, json::parse(R"({
            "@odata.id": "/redfish/v1/Systems/1", "UUID": "3b9c7e10-5d2a-4f61-9e83-2a4b6c8d0e1f",
            "Name": "Server", "PowerState": "On",
            "Status": {"State": "Enabled", "Health": "OK", "HealthRollup": "OK"},
            "ProcessorSummary": {"Status": {"HealthRollup": "OK"}},
            "MemorySummary": {"Status": {"HealthRollup": "OK"}},
            "Storage": {"@odata.id": "/redfish/v1/Systems/1/Storage"},
            "Links": {
                "Chassis": [{"@odata.id": "/redfish/v1/Chassis/1"}],
                "CooledBy": [{"@odata.id": "/redfish/v1/Chassis/1/Thermal#/Fans/0"},
                             {"@odata.id": "/redfish/v1/Chassis/1/Thermal#/Fans/1"}],
                "PoweredBy": [{"@odata.id": "/redfish/v1/Chassis/1/Power#/PowerSupplies/0"}]}})")},
        {CHASSIS, json::parse(R"({
            "Status": {"Health": "OK", "HealthRollup": "OK"},
            "Thermal": {"@odata.id": "/redfish/v1/Chassis/1/Thermal"},
            "Links": {"PCIeDevices": [{"@odata.id": "/redfish/v1/Chassis/1/PCIeDevices/NIC"}]}})")},
        {THERMAL, json::parse(R"({"Status": {"Health": "OK", "HealthRollup": "OK"},
            "Fans": [{"Name": "Fan 1", "Status": {"State": "Enabled", "Health": "OK"}},
                     {"Name": "Fan 2", "Status": {"State": "Enabled", "Health": "OK"}}]})")},
        {POWER, json::parse(R"({"PowerSupplies": [
            {"Name": "PSU 1", "Status": {"State": "Enabled", "Health": "OK"}}]})")},
        {NIC, json::parse(R"({"Name": "NIC", "Status": {"State": "Enabled", "Health": "OK"}})")},
        {STORAGE, json::parse(R"({"Members": [{"@odata.id": "/redfish/v1/Systems/1/Storage/1"}]})")},
        {STORAGE_1, json::parse(R"({"Drives": [{"@odata.id": "/redfish/v1/Systems/1/Storage/1/Drives/0"},
                                              {"@odata.id": "/redfish/v1/Systems/1/Storage/1/Drives/1"}]})")},
        {DRIVE_0, json::parse(R"({"Name": "Drive 0", "SerialNumber": "SN0",
            "PhysicalLocation": {"PartLocation": {"ServiceLabel": "Bay 0"}},
            "Status": {"State": "Enabled", "Health": "OK"}})")},
        {DRIVE_1, json::parse(R"({"Name": "Drive 1", "SerialNumber": "SN1",
            "PhysicalLocation": {"PartLocation": {"ServiceLabel": "Bay 1"}},
            "Status": {"State": "Enabled", "Health": "OK"}})")},
    };
}

// Settings for a sensor that matches healthy_tree(). A test can replace the stored UUID or switch
// logging off, and can change other values in the returned copy.
map_settings sensor_block(const std::string& uuid = UUID, const std::string& logging = "enabled") {
    auto block = rf::testing::connection_block();
    block.values["logging"] = logging;
    block.values[std::string{GROUP} + "path"] = SYSTEM;
    block.values[std::string{GROUP} + "uuid"] = uuid;
    // The descriptive fields are present but empty. A healthy scan still succeeds with them, so
    // the tests need only "path" and "uuid" to point at the right system.
    for (const auto* shown : {"name", "model", "manufacturer", "serialnumber", "assettag"}) {
        block.values[std::string{GROUP} + shown] = "";
    }
    return block;
}

std::string transport_of(const mm::libi18n::i18n_msg& message) {
    return message.transport_form;
}

class system_health_sensor_test : public ::testing::Test {
protected:
    system_health_sensor_test() : tree(healthy_tree()) {}

    // The map "known" holds the channels, id to name, that the host already has when the sensor is
    // built. They count as existing, so they are not announced again and can receive the value 3.
    std::shared_ptr<rf::system_health_sensor> create(const map_settings& block = sensor_block(),
                                                     const std::unordered_map<int, std::string>& known = {}) {
        return module.create_sensor<rf::system_health_sensor>(SENSOR_ID, block, known);
    }

    // Serves the tree as it stands, scans and returns the one result; earlier messages and
    // requests are forgotten.
    json scan(rf::system_health_sensor& sensor) {
        // Overwrites the documents on the server but withdraws none. A path erased from the tree
        // after an earlier scan of the same test would still be answered, so tests erase a
        // document before it is first served.
        for (const auto& [path, document] : tree) {
            module.server->json(path, document.dump());
        }
        return module.scan(sensor);
    }

    // A new sensor's first scan.
    json scan_once(const map_settings& block = sensor_block(), const std::unordered_map<int, std::string>& known = {}) {
        // The sensor lives only inside this function. By the time a test looks at the log its
        // clean-up banner has been written too, which is no problem for scan_lines(), as that
        // leaves the banners out.
        const auto sensor = create(block, known);
        return scan(*sensor);
    }

    // The sensor's own lines without banners and request traces: a healthy scan gives just five,
    // although its full log opens with the "Enter sensor scan" banner and "Requesting: /redfish".
    strings scan_lines() const { return module.messages->own_log_texts(7); }

    // Channel ids in the order they were announced since the messages were last cleared. After
    // scan() that covers the scan alone and not the construction of the sensor.
    std::vector<int> announced_ids() const {
        std::vector<int> ids;
        for (const auto& message : module.messages->of_type("dynamic_channel")) {
            ids.push_back(message.at("channel").at("id").get<int>());
        }
        return ids;
    }

    // The result refers into the tree, so a change through it reaches the next scan. Do not keep
    // it across an assignment to the tree, which replaces the document it refers to.
    json& fan(int index) { return tree[THERMAL]["Fans"][static_cast<std::size_t>(index)]; }

    std::map<std::string, json> tree;
    in_process_module module;
};

TEST_F(system_health_sensor_test, construction_announces_the_system_status_and_power_state_channels) {
    const auto sensor = create();
    const auto announced = module.messages->of_type("dynamic_channel");
    ASSERT_EQ(announced.size(), 2U);
    struct definition_case {
        int id;
        std::string name;
        std::string lookup;
    };
    const std::vector<definition_case> cases{{0, "channel.system_status", "lookup_health"},
                                             {1, "channel.system_powerstate", "lookup_powerstate"}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(announced[i].at("sensor_id"), SENSOR_ID);
        const auto& definition = announced[i].at("channel");
        EXPECT_EQ(definition.at("id"), cases[i].id);
        EXPECT_EQ(definition.at("name"), cases[i].name);
        EXPECT_EQ(definition.at("lookup"), cases[i].lookup);
        EXPECT_EQ(definition.at("mode"), 1);
        EXPECT_EQ(definition.at("unit"), 0);
        EXPECT_EQ(definition.at("custom_unit"), "");
        EXPECT_FALSE(definition.at("limits_enabled").get<bool>());
    }
    // Building a sensor does not contact the service. The client is made by the first scan, so a
    // host that cannot be reached does not stop the sensor from being created.
    EXPECT_TRUE(module.server->requested.empty());
    EXPECT_THAT(module.messages->log_texts(), ElementsAre("#################### Initializing ####################",
                                                          "Redfish System Health version is: 0.79.0.15989\n"));
}

// Channel 0 is known, so construction announces only 1. The scan then announces the others in
// reporting order and leaves out 5, the known fans channel.
TEST_F(system_health_sensor_test, channels_the_host_knows_are_not_announced_again) {
    const auto sensor = create(sensor_block(), {{0, "System Status"}, {fans_status, "Fans Status"}});
    EXPECT_THAT(announced_ids(), ElementsAre(1));
    scan(*sensor);
    EXPECT_THAT(announced_ids(), ElementsAre(2, 3, 4, 7, 6, 8, 9));
}

TEST_F(system_health_sensor_test, a_healthy_system_reports_every_channel_and_later_scans_skip_the_entry_points) {
    const auto sensor = create();
    auto result = scan(*sensor);
    // The thermal document appears once although the chassis and both fan links use it, because
    // documents are kept for the length of a scan. Requests follow the links depth by depth,
    // ending with the drives.
    EXPECT_EQ(module.server->requested, (strings{"/redfish", "/redfish/v1/", SYSTEM, CHASSIS, THERMAL, POWER, NIC,
                                                 STORAGE, STORAGE_1, DRIVE_0, DRIVE_1}));
    EXPECT_EQ(result.at("sensor_id"), SENSOR_ID);
    EXPECT_EQ(result.at("response_code"), 0);
    EXPECT_EQ(result.at("error_code"), 0);
    EXPECT_EQ(result.at("message"), (json{{"transport", "OK"}, {"text", "OK"}}));
    std::vector<int> order;
    for (const auto& entry : result.at("values")) {
        order.push_back(entry.at("id").get<int>());
    }
    // Values come in the order the sensor works through the system: the system itself, the chassis
    // with its thermal state, then the four groups. Sorting them by id would move 7 behind 5 and
    // 6.
    EXPECT_THAT(order, ElementsAre(0, 1, 2, 3, 4, 7, 5, 6, 8, 9));
    EXPECT_EQ(values_of(result),
              (values{{0, 2}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}}));
    EXPECT_THAT(scan_lines(), ElementsAre("PowerState: On", "fans_status: OK", "powersupplies_status: OK",
                                          "pcie_devices_status: OK", "drives_status: OK"));
    EXPECT_TRUE(module.messages->log_texts(3).empty());
    const auto log = module.messages->log_texts();
    EXPECT_EQ(log.front(), "#################### Enter sensor scan ####################");
    EXPECT_EQ(log[1], "Requesting: /redfish");
    EXPECT_EQ(log.back(), "#################### Exit sensor scan  ####################");
    EXPECT_THAT(announced_ids(), ElementsAre(2, 3, 4, 7, 5, 6, 8, 9));
    for (const auto& message : module.messages->of_type("dynamic_channel")) {
        EXPECT_EQ(message.at("channel").at("lookup"), "lookup_health");
    }

    result = scan(*sensor);
    // The second scan reuses the client and so skips "/redfish" and the service root, but it reads
    // each resource again, because documents kept from the first scan would hide a change in
    // health.
    EXPECT_EQ(module.server->requested,
              (strings{SYSTEM, CHASSIS, THERMAL, POWER, NIC, STORAGE, STORAGE_1, DRIVE_0, DRIVE_1}));
    EXPECT_EQ(values_of(result).size(), 10U);
    EXPECT_TRUE(announced_ids().empty());
    // One set of transport settings for two scans shows that the connection was set up only once.
    EXPECT_EQ(module.transport_settings.size(), 1U);
}

// A group takes the worst health of its members, so one Warning (1) and one Critical (0) fan give
// 0. The failed members are also listed by name, group by group, with a space between the texts. A
// failed component is a finding and not a scan error, so the response code stays 0.
TEST_F(system_health_sensor_test, failure_texts_follow_the_order_of_fans_supplies_pcie_devices_and_drives) {
    fan(0)["Status"]["Health"] = "Warning";
    fan(1)["Status"]["Health"] = "Critical";
    tree[POWER]["PowerSupplies"][0]["Status"]["Health"] = "Critical";
    tree[NIC]["Status"]["Health"] = "Warning";
    tree[DRIVE_1]["Status"]["Health"] = "Critical";
    // Without a serial number the drive's failure text shows "n/a" in second place, between the
    // service label and the health.
    tree[DRIVE_1].erase("SerialNumber");
    const auto result = scan_once();
    EXPECT_EQ(result.at("response_code"), 0);
    const auto v = values_of(result);
    EXPECT_EQ(v.at(fans_status), 0);
    EXPECT_EQ(v.at(powersupplies_status), 0);
    EXPECT_EQ(v.at(pcie_devices_status), 1);
    EXPECT_EQ(v.at(drives_status), 0);
    const std::string expected = "#:error.fan_failed[Fan 1] #:error.fan_failed[Fan 2] #:error.psu_failed[PSU 1] "
                                 "#:error.pcie_device_failed[NIC] #:error.drive_failed[Bay 1,n/a,Critical]";
    EXPECT_EQ(result.at("message"), (json{{"transport", expected}, {"text", expected}}));
    EXPECT_THAT(scan_lines(), ElementsAre("PowerState: On", "fans_status: Critical", "powersupplies_status: Critical",
                                          "pcie_devices_status: Warning", "drives_status: Critical"));
}

// The first fan is switched off in each case, so the second alone decides the channel. A member
// with another state than "Enabled" is left out with no text and no value, while one with no state
// at all takes part. If it takes part without a readable health, it adds a failure text and a log
// line but no channel.
TEST_F(system_health_sensor_test, group_members_count_only_when_enabled) {
    struct member_case {
        std::string name;
        json status;                       // the second fan's "Status"; null for none
        std::optional<std::int64_t> fans;  // fans_status of a new sensor
        bool failure_text;
        strings severity_3_prefixes;
    };
    // A null value stands for "erase the member", which is different from an empty "Status"
    // object.
    const json missing;
    const std::vector<member_case> cases{
        {"enabled and OK", json{{"State", "Enabled"}, {"Health", "OK"}}, 2, false, {}},
        {"without a state counts as enabled", json{{"Health", "Warning"}}, 1, true, {}},
        {"disabled is ignored", json{{"State", "Disabled"}, {"Health", "Critical"}}, std::nullopt, false, {}},
        {"absent is ignored", json{{"State", "Absent"}}, std::nullopt, false, {}},
        {"the state is compared exactly", json{{"State", "enabled"}, {"Health", "Critical"}}, std::nullopt, false, {}},
        {"without a health", json{{"State", "Enabled"}}, std::nullopt, true,
         {"The queried field \"Status.Health\" is empty: "}},
        {"an empty health", json{{"State", "Enabled"}, {"Health", ""}}, std::nullopt, true,
         {"The queried field \"Status.Health\" is empty: "}},
        {"an unknown health", json{{"State", "Enabled"}, {"Health", "Degraded"}}, std::nullopt, true,
         {"The queried field \"Status.Health\" has an unknown value: "}},
        {"a null health reads as an unknown text", json{{"State", "Enabled"}, {"Health", nullptr}}, std::nullopt, true,
         {"The queried field \"Status.Health\" has an unknown value: "}},
        {"no status at all", missing, std::nullopt, true, {"The queried field \"Status.Health\" is empty: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases change the shared tree, so each one starts from a healthy copy; otherwise a
        // "Status" erased by one case would still be missing in the next.
        tree = healthy_tree();
        fan(0)["Status"]["State"] = "Disabled";
        if (c.status.is_null()) {
            fan(1).erase("Status");
        } else {
            fan(1)["Status"] = c.status;
        }
        const auto result = scan_once();
        const auto v = values_of(result);
        // Turns a channel that was not reported into nullopt, so that one comparison covers both a
        // wrong value and a channel that should not exist.
        EXPECT_EQ(v.contains(fans_status) ? std::optional<std::int64_t>{v.at(fans_status)} : std::nullopt, c.fans);
        const std::string message = c.failure_text ? "#:error.fan_failed[Fan 2]" : "OK";
        EXPECT_EQ(result.at("message").at("transport"), message);
        const auto errors = module.messages->log_texts(3);
        // Ends the test on a different number of lines, since the loop below indexes the expected
        // prefixes by the position of the logged line.
        ASSERT_EQ(errors.size(), c.severity_3_prefixes.size());
        for (std::size_t i = 0; i < errors.size(); ++i) {
            EXPECT_THAT(errors[i], StartsWith(c.severity_3_prefixes[i]));
        }
    }
}

// A source that is gone means 3 for an existing channel and no channel at all for a new one. The
// two halves cover both ways a channel can exist: the host passed it in, or this sensor created it
// in an earlier scan. Missing components add no failure text, so the message stays "OK".
TEST_F(system_health_sensor_test, a_channel_that_exists_keeps_getting_a_value_and_a_missing_one_is_not_created) {
    // The host knows the fans channel: with no fans left it gets Offline.
    tree[SYSTEM]["Links"].erase("CooledBy");
    tree[SYSTEM].erase("ProcessorSummary");
    auto result = scan_once(sensor_block(), {{fans_status, "Fans Status"}});
    auto v = values_of(result);
    EXPECT_EQ(v.at(fans_status), 3);
    EXPECT_FALSE(v.contains(processor_status));
    EXPECT_EQ(result.at("message").at("transport"), "OK");

    // A channel this sensor created once keeps getting a value, 3 when its source is gone.
    tree = healthy_tree();
    const auto sensor = create();
    // The first scan is needed only for its effect: it creates the channels that the second one
    // must keep supplying after their sources are taken away.
    scan(*sensor);
    tree[SYSTEM]["Links"].erase("PoweredBy");
    tree[SYSTEM].erase("MemorySummary");
    tree[NIC]["Status"]["State"] = "Disabled";
    tree[STORAGE_1]["Drives"] = json::array();
    result = scan(*sensor);
    v = values_of(result);
    EXPECT_EQ(v.at(powersupplies_status), 3);
    EXPECT_EQ(v.at(memory_status), 3);
    EXPECT_EQ(v.at(pcie_devices_status), 3);
    EXPECT_EQ(v.at(drives_status), 3);
    EXPECT_THAT(scan_lines(), ElementsAre("PowerState: On", "fans_status: OK", "powersupplies_status: Offline / Absent",
                                          "pcie_devices_status: Offline / Absent", "drives_status: Offline / Absent"));
    EXPECT_TRUE(announced_ids().empty());
}

// "HealthRollup" is read first, and "Health" only if the rollup is empty. An unknown text in the
// rollup does not lead on to "Health": "Fine" with a health of "OK" gives 3 and not 2. The last
// case also shows that "Offline" is a known text, since it logs no line, yet its value of 3
// creates no processor channel.
TEST_F(system_health_sensor_test, resource_health_takes_the_first_field_that_yields_a_value) {
    struct resource_case {
        std::string name;
        json system_status;
        json processor;  // ProcessorSummary.Status, null for none
        std::int64_t system;
        std::optional<std::int64_t> processor_value;
        strings severity_3_prefixes;
    };
    const json none;
    const std::vector<resource_case> cases{
        {"rollup wins", json{{"HealthRollup", "Critical"}, {"Health", "OK"}}, json{{"HealthRollup", "Warning"}}, 0, 1,
         {}},
        {"health after an empty rollup", json{{"Health", "Warning"}}, json{{"HealthRollup", "OK"}}, 1, 2,
         {"The queried field \"Status.HealthRollup\" is empty: "}},
        {"an unknown rollup decides", json{{"HealthRollup", "Fine"}, {"Health", "OK"}}, none, 3, std::nullopt,
         {"The queried field \"Status.HealthRollup\" has an unknown value: ",
          "The queried field \"ProcessorSummary.Status.HealthRollup\" is empty: "}},
        {"neither field: system_status is still reported", json::object(), json{{"HealthRollup", "Offline"}}, 3,
         std::nullopt,
         {"The queried field \"Status.HealthRollup\" is empty: ", "The queried field \"Status.Health\" is empty: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tree = healthy_tree();
        tree[SYSTEM]["Status"] = c.system_status;
        if (c.processor.is_null()) {
            tree[SYSTEM].erase("ProcessorSummary");
        } else {
            tree[SYSTEM]["ProcessorSummary"]["Status"] = c.processor;
        }
        const auto v = values_of(scan_once());
        // Read with at() because system_status must be present in each case: its channel is
        // announced at construction, so even a 3 is reported.
        EXPECT_EQ(v.at(system_status), c.system);
        EXPECT_EQ(v.contains(processor_status) ? std::optional<std::int64_t>{v.at(processor_status)} : std::nullopt,
                  c.processor_value);
        const auto errors = module.messages->log_texts(3);
        ASSERT_EQ(errors.size(), c.severity_3_prefixes.size());
        for (std::size_t i = 0; i < errors.size(); ++i) {
            EXPECT_THAT(errors[i], StartsWith(c.severity_3_prefixes[i]));
        }
    }
}

// The text is compared exactly, so "on" is as unknown as "Standby". Both give -1 and a log line
// that lists the valid texts. "Unknown" also gives -1 but is itself a valid text and logs no such
// line.
TEST_F(system_health_sensor_test, power_states_map_to_their_values) {
    struct state_case {
        std::string text;
        std::int64_t value;
        std::string display;
    };
    const std::vector<state_case> cases{{"On", 1, "On"},
                                        {"Off", 0, "Off"},
                                        {"PoweringOn", 3, "Powering On"},
                                        {"PoweringOff", 2, "Powering Off"},
                                        {"Unknown", -1, "Unknown"},
                                        {"Standby", -1, "Unknown"},
                                        {"on", -1, "Unknown"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        tree[SYSTEM]["PowerState"] = c.text;
        const auto result = scan_once();
        EXPECT_EQ(values_of(result).at(system_powerstate), c.value);
        strings expected{"PowerState: " + c.display};
        if (c.text == "Standby" || c.text == "on") {
            expected.insert(expected.begin(),
                            "The queried field \"PowerState\" has an unknown value: The following reverse lookup value "
                            "is invalid: " + c.text +
                                ". Valid reverse lookup values are: Off, On, PoweringOff, PoweringOn, Unknown");
        }
        const auto lines = scan_lines();
        // Compares only the first lines, one or two depending on the case, because the lines for
        // fans, supplies, devices and drives follow them.
        EXPECT_EQ(strings(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
    }
}

// A missing power state is treated more strictly than an unknown one: the scan fails with response
// code 3 and reports no values, not even the system status, whereas an unknown text reports -1 and
// lets the scan go on.
TEST_F(system_health_sensor_test, a_system_without_a_power_state_fails_the_scan_after_its_log_line) {
    tree[SYSTEM].erase("PowerState");
    const auto result = scan_once();
    const auto message = mm::libparser::i18n_strings::libparser_error_empty_result("PowerState");
    EXPECT_EQ(result.at("response_code"), 3);
    EXPECT_EQ(result.at("error_code"), 0);
    EXPECT_TRUE(result.at("values").empty());
    EXPECT_EQ(result.at("message").at("transport"), message.transport_form);
    EXPECT_THAT(scan_lines(), ElementsAre("The queried field \"PowerState\" is empty: " + message.english_text,
                                          message.english_text));
}

TEST_F(system_health_sensor_test, get_powerstate_of_no_resource_is_unknown) {
    const auto sensor = create();
    EXPECT_EQ(sensor->get_powerstate("PowerState", nullptr).value, rf::lookups::lookup_powerstate::unknown);
    const std::shared_ptr<mm::libparser::parser_interface> resource =
        mm::libjsonparser::create_jsonpointer_parser(R"({"Power": {"State": "PoweringOff"}})");
    // A dot in the field name steps into a nested object, so "Power.State" reads "State" inside
    // "Power".
    EXPECT_EQ(sensor->get_powerstate("Power.State", resource).value, rf::lookups::lookup_powerstate::powering_off);
}

// The comparison is plain text equality, with a missing "UUID" taken as an empty text. An empty
// stored value is therefore no wildcard: it matches a system without a UUID and rejects one that
// has since gained one. Upper and lower case count as different.
TEST_F(system_health_sensor_test, the_stored_uuid_must_match_exactly) {
    struct uuid_case {
        std::string name;
        std::string stored;
        std::optional<std::string> found;  // nullopt: the system has no "UUID"
        bool matches;
    };
    const std::vector<uuid_case> cases{
        {"same", UUID, UUID, true},
        {"both empty", "", std::nullopt, true},
        {"stored empty, found empty text", "", "", true},
        {"stored, now gone", UUID, std::nullopt, false},
        {"stored empty, now one", "", UUID, false},
        {"case differs", "3B9C7E10-5D2A-4F61-9E83-2A4B6C8D0E1F", UUID, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.found) {
            tree[SYSTEM]["UUID"] = *c.found;
        } else {
            tree[SYSTEM].erase("UUID");
        }
        const auto result = scan_once(sensor_block(c.stored));
        if (c.matches) {
            EXPECT_EQ(result.at("response_code"), 0);
            continue;
        }
        const auto message = rf::i18n_strings::error_uuid_changed(c.stored, c.found.value_or(""));
        EXPECT_EQ(result.at("response_code"), 3);
        EXPECT_EQ(result.at("message").at("transport"), message.transport_form);
        EXPECT_EQ(result.at("message").at("text"), message.english_text);
        // Nothing beyond the system is read.
        EXPECT_EQ(module.server->requested.back(), SYSTEM);
    }
}

// An exception to the rule that existing channels keep getting a value: chassis, thermal and PCIe
// devices are reached only through the chassis, and without one they are left out and do not get
// 3.
TEST_F(system_health_sensor_test, without_a_chassis_its_channels_get_no_value_even_when_they_exist) {
    tree[SYSTEM]["Links"].erase("Chassis");
    // The fan and supply links lead into documents below the chassis by themselves. They are
    // removed too, so that the list of requests shows that nothing there is read.
    tree[SYSTEM]["Links"].erase("CooledBy");
    tree[SYSTEM]["Links"].erase("PoweredBy");
    const auto result = scan_once(sensor_block(), {{chassis_status, "Chassis Status"},
                                                   {thermal_status, "Thermal Status"},
                                                   {pcie_devices_status, "PCIe Devices Status"}});
    EXPECT_EQ(module.server->requested, (strings{"/redfish", "/redfish/v1/", SYSTEM, STORAGE, STORAGE_1, DRIVE_0,
                                                 DRIVE_1}));
    EXPECT_EQ(values_of(result), (values{{0, 2}, {1, 1}, {2, 2}, {3, 2}, {9, 2}}));
}

TEST_F(system_health_sensor_test, a_chassis_without_thermal_is_skipped_and_the_scan_goes_on) {
    tree[CHASSIS].erase("Thermal");
    // Keeps the fan links from reading the thermal document on their own. With no fans and no
    // known fans channel there is also no "fans_status" line in the log below.
    tree[SYSTEM]["Links"].erase("CooledBy");
    const auto result = scan_once(sensor_block(), {{thermal_status, "Thermal Status"}});
    EXPECT_EQ(result.at("response_code"), 0);
    const auto v = values_of(result);
    EXPECT_FALSE(v.contains(thermal_status));
    EXPECT_EQ(v.at(pcie_devices_status), 2);
    EXPECT_EQ(v.at(drives_status), 2);
    const auto skipped = rf::i18n_strings::error_service_not_found_in("Thermal", "Redfish chassis");
    EXPECT_EQ(skipped.english_text, "No 'Thermal' service found in Redfish chassis.");
    EXPECT_THAT(scan_lines(), ElementsAre("PowerState: On", "Skipped Thermal: " + skipped.english_text,
                                          "powersupplies_status: OK", "pcie_devices_status: OK", "drives_status: OK"));
}

// Chassis and thermal use "Health" when the rollup is missing, giving 1 for Warning and 0 for
// Critical. The processor and memory summaries do not: a processor with only "Health": "Critical"
// gets no channel, and memory reports 2 from its rollup in spite of a "Health" of "Warning".
TEST_F(system_health_sensor_test, chassis_and_thermal_fall_back_to_health_summaries_read_only_the_rollup) {
    tree[CHASSIS]["Status"] = {{"Health", "Warning"}};
    tree[THERMAL]["Status"] = {{"Health", "Critical"}};
    tree[SYSTEM]["ProcessorSummary"]["Status"] = {{"Health", "Critical"}};
    tree[SYSTEM]["MemorySummary"]["Status"] = {{"Health", "Warning"}, {"HealthRollup", "OK"}};
    const auto v = values_of(scan_once());
    EXPECT_EQ(v.at(chassis_status), 1);
    EXPECT_EQ(v.at(thermal_status), 0);
    EXPECT_FALSE(v.contains(processor_status));
    EXPECT_EQ(v.at(memory_status), 2);
    EXPECT_THAT(module.messages->log_texts(3),
                ElementsAre(StartsWith("The queried field \"ProcessorSummary.Status.HealthRollup\" is empty: "),
                            StartsWith("The queried field \"Status.HealthRollup\" is empty: "),
                            StartsWith("The queried field \"Status.HealthRollup\" is empty: ")));
}

// Skipping applies to a chassis with no "Thermal" link. Once the link is there, a failed request
// or a health of the wrong type ends the scan with response code 3 and no values.
TEST_F(system_health_sensor_test, only_a_missing_thermal_is_skipped_other_failures_end_the_scan) {
    struct thermal_case {
        std::string name;
        std::function<void(std::map<std::string, json>&)> change;
        std::string transport_prefix;
    };
    const std::vector<thermal_case> cases{
        {"the Thermal resource answers 404", [](auto& t) { t.erase(THERMAL); }, "#:libresthelper.error.not_found"},
        {"a thermal health of the wrong type",
         [](auto& t) { t[THERMAL]["Status"]["HealthRollup"] = {{"Value", "OK"}}; },
         "#:libparser.error.unexpected_type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tree = healthy_tree();
        // Leaves the chassis as the only way to the thermal document, so the failure must come
        // from reading Thermal and not from following a fan link.
        tree[SYSTEM]["Links"].erase("CooledBy");
        c.change(tree);
        const auto result = scan_once();
        EXPECT_EQ(result.at("response_code"), 3);
        EXPECT_TRUE(result.at("values").empty());
        EXPECT_THAT(result.at("message").at("transport").get<std::string>(), StartsWith(c.transport_prefix));
        for (const auto& line : scan_lines()) {
            EXPECT_FALSE(line.starts_with("Skipped Thermal: ")) << line;
        }
    }
}

// Drives are treated more mildly than fans and PCIe devices, where a failed link ends the scan.
// The unreadable drive adds its failure text, but the channel stays at 2 because the other drive
// is OK.
TEST_F(system_health_sensor_test, a_drive_that_cannot_be_read_counts_as_an_enabled_offline_drive) {
    tree.erase(DRIVE_1);  // the fake transport answers 404
    auto result = scan_once();
    EXPECT_EQ(values_of(result).at(drives_status), 2);
    const std::string text = "#:error.drive_failed[1,n/a,Offline / Absent]";
    EXPECT_EQ(result.at("message").at("transport"), text);

    // Alone, it leaves a new sensor's drives channel uncreated, but still adds its text.
    tree[STORAGE_1]["Drives"].erase(0);
    result = scan_once();
    EXPECT_FALSE(values_of(result).contains(drives_status));
    EXPECT_EQ(result.at("message").at("transport"), text);
}

TEST_F(system_health_sensor_test, errors_reading_the_service_end_the_scan) {
    struct error_case {
        std::string name;
        std::function<void(rf::testing::fake_transport&)> serve;
        std::string transport_prefix;
    };
    const std::vector<error_case> cases{
        {"the system is gone", [](auto& server) { server.reply(SYSTEM, 404, "{}"); },
         "#:libresthelper.error.not_found["},
        {"a fan link fails", [](auto& server) { server.reply(THERMAL, 500, "{}"); },
         "#:libresthelper.error.request_failed["},
        {"a PCIe device is no JSON", [](auto& server) { server.json(NIC, "<html/>", "text/html"); },
         "#:libjsonparser.error.invalid_content_type["},
        {"the system is an empty object", [](auto& server) { server.json(SYSTEM, "{}"); },
         transport_of(rf::i18n_strings::error_resource_invalid(SYSTEM))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sensor = create();
        // Served by hand and not through scan(), which would run the scan before the case could
        // put its own reply in place. Serving the whole tree again also undoes the override of the
        // previous case.
        for (const auto& [path, document] : tree) {
            module.server->json(path, document.dump());
        }
        // Must come after the loop above, which would otherwise overwrite the faulty reply with
        // the healthy document.
        c.serve(*module.server);
        // The module is shared by all cases, so results of earlier ones have to go before exactly
        // one can be expected below.
        module.messages->messages.clear();
        sensor->execute_sensor_scan();
        const auto results = module.messages->of_type("sensor_scan_result");
        ASSERT_EQ(results.size(), 1U);
        EXPECT_EQ(results[0].at("response_code"), 3);
        EXPECT_TRUE(results[0].at("values").empty());
        EXPECT_THAT(results[0].at("message").at("transport").get<std::string>(), StartsWith(c.transport_prefix));
    }
}

TEST_F(system_health_sensor_test, a_system_path_whose_fragment_names_nothing_is_an_invalid_resource) {
    auto block = sensor_block();
    // The document itself is served and readable; only the fragment finds nothing in it. That
    // gives the invalid resource error with the full path, fragment included, and not an HTTP
    // error.
    block.values[std::string{GROUP} + "path"] = std::string{SYSTEM} + "#/Missing";
    const auto result = scan_once(block);
    EXPECT_EQ(result.at("response_code"), 3);
    EXPECT_EQ(result.at("message").at("transport"),
              transport_of(rf::i18n_strings::error_resource_invalid(std::string{SYSTEM} + "#/Missing")));
}

// A client is kept only once it has been built completely. After a failure the pointer stays null,
// and the next scan starts again at "/redfish". Once it exists it survives a failing scan, so a
// rejected request does not cost a new pass through the entry points.
TEST_F(system_health_sensor_test, a_client_that_could_not_be_built_is_built_again_by_the_next_scan) {
    const auto sensor = create();
    tree["/redfish/v1/"] = json::object();  // an empty service root is an invalid resource
    auto result = scan(*sensor);
    EXPECT_EQ(result.at("response_code"), 3);
    EXPECT_EQ(sensor->client, nullptr);

    tree = healthy_tree();
    result = scan(*sensor);
    EXPECT_EQ(result.at("response_code"), 0);
    EXPECT_EQ(module.server->requested.front(), "/redfish");
    ASSERT_NE(sensor->client, nullptr);
    // Between scans the sensor keeps its client but none of the documents it read.
    EXPECT_TRUE(sensor->client->cache.empty());

    // A scan that fails after the client exists keeps it.
    module.server->reply(SYSTEM, 401, "");
    module.messages->messages.clear();
    // Clears the requests of the scan before, so that the check below can show that this one asked
    // for the system and nothing else.
    module.server->requested.clear();
    sensor->execute_sensor_scan();
    EXPECT_EQ(module.server->requested, strings{SYSTEM});
    ASSERT_NE(sensor->client, nullptr);
    EXPECT_TRUE(sensor->client->cache.empty());
}

// Switching logging off affects the log alone: the scan still sends its one result to the host.
TEST_F(system_health_sensor_test, without_logging_nothing_reaches_the_sensor_log) {
    const auto sensor = create(sensor_block(UUID, "disabled"));
    scan(*sensor);
    EXPECT_TRUE(module.messages->log_texts().empty());
    EXPECT_EQ(module.messages->of_type("sensor_scan_result").size(), 1U);
}

TEST_F(system_health_sensor_test, destruction_writes_the_clean_up_banner_last) {
    auto sensor = create();
    scan(*sensor);
    module.messages->messages.clear();
    // Runs the destructor only because the test holds the last reference to the sensor. The
    // messages are cleared just before, so the banner must be the one line written from here on.
    sensor.reset();
    EXPECT_THAT(module.messages->log_texts(), ElementsAre("#################### Cleaning Up  ####################"));
}

}  // namespace
