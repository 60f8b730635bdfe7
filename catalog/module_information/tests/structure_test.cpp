/*
 * Checks the content of the parsed document against tables written out in the tests, and its
 * display texts against the catalog. Short accessors give the top-level collections, small helpers
 * pull out names and settings, and the tests read the same shared document without changing it.
 * The earlier tests establish that names, keys and references agree; the later ones compare the
 * collections with their expected members. Because the JSON type keeps member order, comparing
 * lists of names fixes the order as well as the content.
 */
#include "document_under_test.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tarvolin::monitoring_modules::redfish::testing {
namespace {

using names = std::vector<std::string>;

// Refers into the shared static document, as do the accessors after it, so references taken from
// them stay valid for the whole run.
const json& sensors() { return document()["Sensors"]; }
const json& sections() { return document()["Sections"]; }
const json& groups() { return document()["Groups"]; }
const json& metascans() { return document()["MetaScans"]; }
const json& checks() { return document()["Checks"]; }
const json& lookups() { return document()["Lookups"]; }

// Names in the order of the group's Items, so a comparison with a list also catches a moved or
// added setting.
names setting_names(const json& group) {
    names result;
    for (const auto& item : group["Items"]) {
        result.push_back(item["Setting"]["Name"].get<std::string>());
    }
    return result;
}

// Finds a setting by scanning the group's Items, since they form an array and are not keyed by
// name. The group must exist; a missing setting throws, which fails the test with group and name
// in the message.
const json& setting(const std::string& group, const std::string& name) {
    for (const auto& item : groups()[group]["Items"]) {
        if (item["Setting"]["Name"] == name) {
            return item["Setting"];
        }
    }
    throw std::out_of_range(group + "." + name);
}

// True when the names of part occur in whole in the same order, with gaps allowed: {Name, Text}
// fits {Name, Display, Text}, {Text, Name} does not. An empty part fits.
bool is_subsequence(const names& part, const names& whole) {
    auto at = whole.begin();
    for (const auto& name : part) {
        // Searching on from the last match and never going back is what enforces the order.
        at = std::find(at, whole.end(), name);
        if (at == whole.end()) {
            return false;
        }
        ++at;
    }
    return true;
}

TEST(module_information_structure, top_level_and_meta_data_members_stand_in_order) {
    EXPECT_EQ(member_names(document()),
              (names{"MetaData", "Sensors", "Sections", "Groups", "Revision", "MetaScans", "Checks", "Lookups", "Text"}));
    const json& meta = document()["MetaData"];
    EXPECT_EQ(member_names(meta), (names{"Vendor", "Name", "Contact", "Version", "Display", "Description"}));
    EXPECT_EQ(meta["Vendor"], "tarvolin");
    EXPECT_EQ(meta["Name"], "redfish");
    EXPECT_EQ(meta["Version"], "0.79.0.15989");
    const auto contact = meta["Contact"].get<std::string>();
    // The address itself is not fixed here, only its shape: an @ and no blank.
    EXPECT_NE(contact.find('@'), std::string::npos);
    EXPECT_EQ(contact.find(' '), std::string::npos);
}

// Collections are objects keyed by name whose entries repeat that name. Other tests here look
// entries up by key but build catalog keys and messages from Name, so the two have to agree.
TEST(module_information_structure, every_entry_is_stored_under_its_name) {
    for (const char* collection : {"Sensors", "Sections", "Groups", "MetaScans", "Checks", "Lookups"}) {
        SCOPED_TRACE(collection);
        // An empty collection would let the loop below pass without checking anything.
        EXPECT_FALSE(document()[collection].empty());
        for (auto entry = document()[collection].begin(); entry != document()[collection].end(); ++entry) {
            EXPECT_EQ(entry.value()["Name"], entry.key());
        }
    }
}

// Follows the names by which entries refer to one another: sensors to meta scans, checks and
// sections; meta scans and checks to sections; sections to groups.
TEST(module_information_structure, every_cross_reference_resolves) {
    // Shared by the three kinds of entry that name sections; where tells which entry held the bad
    // name.
    const auto expect_section = [](const json& name, const std::string& where) {
        EXPECT_TRUE(sections().contains(name.get<std::string>())) << where << " names section " << name;
    };
    for (const auto& sensor : sensors()) {
        const auto where = sensor["Name"].get<std::string>();
        EXPECT_TRUE(metascans().contains(sensor["FirstMetaStep"].get<std::string>())) << where;
        ASSERT_FALSE(sensor["RequiredChecks"].empty()) << where;
        for (const auto& check : sensor["RequiredChecks"]) {
            EXPECT_TRUE(checks().contains(check.get<std::string>())) << where << " requires " << check;
        }
        for (const auto& section : sensor["Settings"]["Sections"]) {
            expect_section(section, where);
        }
    }
    for (const auto& metascan : metascans()) {
        expect_section(metascan["Section"], metascan["Name"].get<std::string>());
    }
    for (const auto& check : checks()) {
        for (const auto& section : check["Sections"]) {
            expect_section(section, check["Name"].get<std::string>());
        }
    }

    // Counts how often each group is named over all sections. operator[] starts a count at zero,
    // so a group that no section names reads 0 below and fails, as does one that is named twice,
    // even within one section.
    std::map<std::string, int> sections_per_group;
    for (const auto& section : sections()) {
        for (const auto& group : section["Groups"]) {
            EXPECT_TRUE(groups().contains(group.get<std::string>())) << section["Name"] << " names group " << group;
            ++sections_per_group[group.get<std::string>()];
        }
    }
    for (const auto& group : groups()) {
        EXPECT_EQ(sections_per_group[group["Name"].get<std::string>()], 1) << group["Name"];
    }
}

// One text found in the document, the place where it stands and the catalog key expected for it.
// The value is a copy and remains JSON, so a value that is not a string fails the comparison
// instead of throwing.
struct display_value {
    std::string where;
    std::string key;
    json value;
};

// Every Display, Description and Help value outside "Text", with the catalog key that its place
// derives.
std::vector<display_value> display_values() {
    std::vector<display_value> values;
    const auto add = [&values](const std::string& where, const std::string& key, const json& value) {
        values.push_back({where, key, value});
    };
    const json& meta = document()["MetaData"];
    // The module's own two texts have fixed keys; the others are put together from names and
    // values in the entries.
    add("MetaData.Display", "module.display", meta["Display"]);
    add("MetaData.Description", "module.description", meta["Description"]);
    for (const auto& sensor : sensors()) {
        const auto name = sensor["Name"].get<std::string>();
        add(name + ".Display", name + ".display", sensor["Display"]);
        add(name + ".Description", name + ".description", sensor["Description"]);
        add(name + ".Help", name + ".help", sensor["Help"]);
    }
    for (const auto& section : sections()) {
        const auto name = section["Name"].get<std::string>();
        add(name + ".Display", name + ".display", section["Display"]);
    }
    for (const auto& group : groups()) {
        for (const auto& item : group["Items"]) {
            const json& s = item["Setting"];
            // Setting names repeat between groups (port stands in two), so the group goes first:
            // connection_group.port.display.
            const auto prefix = group["Name"].get<std::string>() + "." + s["Name"].get<std::string>();
            // Hidden settings carry neither Display nor Help, so both are optional here; one that
            // is wrongly missing shows in the total that the test compares.
            if (s.contains("Display")) {
                add(prefix + ".Display", prefix + ".display", s["Display"]);
            }
            if (s.contains("Help")) {
                add(prefix + ".Help", prefix + ".help", s["Help"]);
            }
            if (s.contains("Selection")) {
                for (const auto& option : s["Selection"]["Options"]) {
                    // The option's Value, not its text, makes the key:
                    // connection_group.protocol.option.https.
                    const auto key = prefix + ".option." + option["Value"].get<std::string>();
                    add(key, key, option["Display"]);
                }
            }
        }
    }
    for (const auto& lookup : lookups()) {
        for (const auto& value : lookup["LookupValues"]) {
            // Keys use the number and not the value's Name, sign included: lookup.lookup_health.0
            // and lookup.lookup_powerstate.-1.
            const auto key = "lookup." + lookup["Name"].get<std::string>() + "." + std::to_string(value["Value"].get<int>());
            add(key, key, value["Display"]);
        }
    }
    return values;
}

// Counts string members named Display, Description or Help at any depth, knowing nothing of the
// places that display_values visits. That independence is what lets the two totals check each
// other.
std::size_t count_display_members(const json& value) {
    std::size_t count = 0;
    if (value.is_object()) {
        for (auto member = value.begin(); member != value.end(); ++member) {
            const bool is_display = member.key() == "Display" || member.key() == "Description" || member.key() == "Help";
            // A member of such a name that does not hold a string is searched like any other
            // instead of being counted.
            count += (is_display && member.value().is_string()) ? 1 : count_display_members(member.value());
        }
    } else if (value.is_array()) {
        for (const auto& element : value) {
            count += count_display_members(element);
        }
    }
    return count;
}

TEST(module_information_structure, every_display_value_is_the_catalog_text_of_its_key) {
    const auto values = display_values();
    // Made up of 2 for the module, 3 texts for each of 3 sensors, 5 sections, Display and Help for
    // 22 settings, 2 protocol options and 9 lookup values: 2 + 9 + 5 + 44 + 2 + 9 = 71.
    EXPECT_EQ(values.size(), 71U);
    // A text put in a new place would be counted here but not collected, so display_values has to
    // be extended along with the document.
    EXPECT_EQ(count_display_members(document_without_text()), values.size()) << "a display value the derivation misses";

    for (const auto& value : values) {
        SCOPED_TRACE(value.where);
        const auto text = catalog_texts().find(value.key);
        ASSERT_NE(text, catalog_texts().end()) << "no catalog key " << value.key;
        EXPECT_EQ(value.value, text->second);
    }
}

// Holds the expected values that differ between sensors; what all sensors share is written once in
// the loop.
struct sensor_case {
    std::string name;
    std::string manual_link;
    std::string first_meta_step;
    bool has_flag;
    names tags;
};

TEST(module_information_structure, sensors_carry_their_declarations) {
    const std::vector<sensor_case> cases{
        {"power_supply_sensor", "/help/redfish_power_supply_sensor.htm", "power_supply_metascan", false,
         {"redfish", "powersupply"}},
        {"system_health_sensor", "/help/Redfish_System_Health_Sensor.htm", "system_health_metascan", false,
         {"redfish", "restsensor"}},
        {"virtual_disk_sensor", "/help/Redfish_Virtual_Disk_Sensor.htm", "virtual_disk_metascan", true,
         {"redfish", "virtualdisk", "virtualvolume", "logicaldisk"}},
    };
    EXPECT_EQ(member_names(sensors()), (names{"power_supply_sensor", "system_health_sensor", "virtual_disk_sensor"}));
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.name);
        const json& sensor = sensors()[expected.name];
        names members{"Name", "Display", "Description", "Help", "ManualLink", "ResourceUsage", "FirstMetaStep",
                      "Compatibility", "Family", "RequiredChecks", "Settings", "Tags"};
        if (expected.has_flag) {
            // Index 9 is RequiredChecks, so Flag goes in between Family and RequiredChecks.
            // Sensors without the flag are compared with the unextended list and fail if they
            // carry one.
            members.insert(members.begin() + 9, "Flag");
            EXPECT_EQ(sensor["Flag"], json({"SensorFlagIsReleaseCandidate"}));
        }
        EXPECT_EQ(member_names(sensor), members);
        EXPECT_EQ(sensor["ManualLink"], expected.manual_link);
        EXPECT_EQ(sensor["ResourceUsage"], 1);
        EXPECT_EQ(sensor["FirstMetaStep"], expected.first_meta_step);
        EXPECT_EQ(sensor["Compatibility"], json({"SystemCompatibilityIPv4", "SystemCompatibilityIPv6"}));
        EXPECT_EQ(sensor["Family"], json({"FamilyKindHardware", "FamilyKindHTTP"}));
        EXPECT_EQ(sensor["RequiredChecks"], json({"redfish_check"}));
        // The whole value is compared, so an extra member or another order of sections fails too.
        EXPECT_EQ(sensor["Settings"], json::parse(R"({"Sections": ["redfish_credentials_section", "httpproxy"]})"));
        EXPECT_EQ(sensor["Tags"], json(expected.tags));
    }
}

TEST(module_information_structure, sections_meta_scans_and_the_check_carry_their_declarations) {
    struct section_case {
        std::string name;
        std::string scope;
        names groups;
    };
    const std::vector<section_case> cases{
        {"httpproxy", "SettingSectionScopeSharedProtocol", {"httpproxygroup"}},
        {"power_supply_metascan_section", "SettingSectionScopeSensor", {"power_supply_metascan_group"}},
        {"redfish_credentials_section", "SettingSectionScopeCredentials", {"credentials_group", "connection_group"}},
        {"system_health_metascan_section", "SettingSectionScopeSensor", {"system_health_metascan_group"}},
        {"virtual_disk_metascan_section", "SettingSectionScopeSensor", {"virtual_disk_metascan_group"}},
    };
    // Must stop the test on a difference: the loop below moves through the sections in step with
    // the cases and would run past the end.
    ASSERT_EQ(sections().size(), cases.size());
    auto section = sections().begin();
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(section.key(), expected.name);
        EXPECT_EQ(member_names(*section), (names{"Name", "Display", "Scope", "Groups"}));
        EXPECT_EQ((*section)["Scope"], expected.scope);
        EXPECT_EQ((*section)["Groups"], json(expected.groups));
        ++section;
    }

    EXPECT_EQ(member_names(metascans()), (names{"power_supply_metascan", "system_health_metascan", "virtual_disk_metascan"}));
    for (const auto& metascan : metascans()) {
        SCOPED_TRACE(metascan["Name"].get<std::string>());
        EXPECT_EQ(member_names(metascan), (names{"Name", "Mode", "Section"}));
        EXPECT_EQ(metascan["Mode"], "MetaScanInformationModeTable");
        // For example, power_supply_metascan must name power_supply_metascan_section, which the
        // cases above list.
        EXPECT_EQ(metascan["Section"], metascan["Name"].get<std::string>() + "_section");
    }

    EXPECT_EQ(checks(), json::parse(R"({"redfish_check": {"Name": "redfish_check",
        "Sections": ["redfish_credentials_section", "httpproxy"]}})"));
}

TEST(module_information_structure, settings_hold_their_members_in_order_with_exactly_one_kind) {
    // The full order of possible members. A setting uses only some of them, hence the subsequence
    // test below instead of equality.
    const names order{"Name", "Display", "Help", "Default", "Text", "IntegerSigned", "Selection", "Flags",
                      "MaxLengthInMetascanTable"};
    EXPECT_EQ(member_names(groups()), (names{"httpproxygroup", "connection_group", "credentials_group",
                                             "power_supply_metascan_group", "system_health_metascan_group",
                                             "virtual_disk_metascan_group"}));
    for (const auto& group : groups()) {
        EXPECT_EQ(member_names(group), (names{"Name", "Items"}));
        for (const auto& item : group["Items"]) {
            const json& s = item["Setting"];
            SCOPED_TRACE(group["Name"].get<std::string>() + "." + s["Name"].get<std::string>());
            EXPECT_EQ(member_names(item), names{"Setting"});
            EXPECT_TRUE(is_subsequence(member_names(s), order));
            // The booleans add up as 0 or 1, so a setting with no kind gives 0 and one with two
            // kinds gives 2; both fail.
            EXPECT_EQ(s.contains("Text") + s.contains("IntegerSigned") + s.contains("Selection"), 1);
            EXPECT_EQ(s.contains("Display"), s.contains("Help"));
            const bool required = s.contains("Flags") &&
                std::find(s["Flags"].begin(), s["Flags"].end(), "SettingFlagRequired") != s["Flags"].end();
            // Checked both ways: settings in these two groups must be required and those in other
            // groups must not be.
            EXPECT_EQ(required, group["Name"] == "connection_group" || group["Name"] == "credentials_group");
        }
    }
}

TEST(module_information_structure, connection_credentials_and_proxy_settings_carry_their_kinds_and_defaults) {
    // Port limits, 1 to 65535, shared by the proxy port and the connection port.
    const json port_range = json::parse(R"({"IsMinimumSet": true, "Minimum": 1, "IsMaximumSet": true, "Maximum": 65535})");
    EXPECT_EQ(setting_names(groups()["httpproxygroup"]), (names{"name", "port", "user", "password"}));
    EXPECT_EQ(setting_names(groups()["connection_group"]), (names{"protocol", "port"}));
    EXPECT_EQ(setting_names(groups()["credentials_group"]), (names{"user", "password"}));

    const json& proxy_port = setting("httpproxygroup", "port");
    // Defaults are strings even for integer settings, so the number 8080 would not match.
    EXPECT_EQ(proxy_port["Default"], "8080");
    EXPECT_EQ(proxy_port["IntegerSigned"], port_range);
    EXPECT_FALSE(proxy_port.contains("Flags"));
    // An empty object still marks the setting as text; it only carries no options.
    EXPECT_EQ(setting("httpproxygroup", "name")["Text"], json::object());
    EXPECT_EQ(setting("httpproxygroup", "password")["Text"], json::parse(R"({"Security": "SettingSecurityHigh"})"));

    const json& protocol = setting("connection_group", "protocol");
    EXPECT_EQ(protocol["Default"], "https");
    EXPECT_EQ(protocol["Selection"]["Mode"], "SettingSelectionModeSingle");
    ASSERT_EQ(protocol["Selection"]["Options"].size(), 2U);
    EXPECT_EQ(protocol["Selection"]["Options"][0]["Value"], "https");
    EXPECT_EQ(protocol["Selection"]["Options"][1]["Value"], "http");
    EXPECT_EQ(member_names(protocol["Selection"]["Options"][0]), (names{"Display", "Value"}));
    EXPECT_EQ(setting("connection_group", "port")["Default"], "443");
    EXPECT_EQ(setting("connection_group", "port")["IntegerSigned"], port_range);

    EXPECT_EQ(setting("credentials_group", "user")["Default"], "");
    EXPECT_EQ(setting("credentials_group", "password")["Default"], "");
    EXPECT_EQ(setting("credentials_group", "password")["Text"], json::parse(R"({"Security": "SettingSecurityMedium"})"));
    for (const auto& [group, name] : {std::pair{"connection_group", "protocol"}, {"connection_group", "port"},
                                      {"credentials_group", "user"}, {"credentials_group", "password"}}) {
        EXPECT_EQ(setting(group, name)["Flags"], json({"SettingFlagRequired"})) << group << "." << name;
    }
}

TEST(module_information_structure, meta_scan_groups_hold_hidden_and_shown_text_settings) {
    const json hidden = {"SettingFlagVisibilityNotInNew", "SettingFlagVisibilityNotInEdit",
                         "SettingFlagVisibilityNotInMetascanTable"};
    // An extended copy: arrays compare in order, so the added flag has to stand last in the
    // document as well.
    json hidden_identity = hidden;
    hidden_identity.push_back("SettingFlagDiscoveryID");
    const json shown = {"SettingFlagVisibilityNotInNew", "SettingFlagReadOnlyOnNotEmpty"};
    // Used by assettag alone, which carries the additional flag yet still has texts and a table
    // length.
    json shown_not_in_table = shown;
    shown_not_in_table.push_back("SettingFlagVisibilityNotInMetascanTable");

    struct setting_case {
        std::string group;
        std::string name;
        json flags;
        int max_length;  // 0: a hidden setting
    };
    const std::string psu = "power_supply_metascan_group";
    const std::string sys = "system_health_metascan_group";
    const std::string vd = "virtual_disk_metascan_group";
    // Within a group the rows stand in document order, since the name lists checked at the end are
    // gathered from them; the order of the groups does not matter. For that reason the hidden
    // system_path and system_uuid sit between shown settings.
    const std::vector<setting_case> cases{
        {psu, "path", hidden_identity, 0}, {psu, "memberid", hidden_identity, 0},
        {psu, "name", shown, 30}, {psu, "model", shown, 30}, {psu, "manufacturer", shown, 30},
        {psu, "serialnumber", shown, 30},
        {sys, "path", hidden_identity, 0}, {sys, "uuid", hidden, 0},
        {sys, "name", shown, 100}, {sys, "model", shown, 100}, {sys, "manufacturer", shown, 100},
        {sys, "serialnumber", shown, 100}, {sys, "assettag", shown_not_in_table, 100},
        {vd, "disk_path", hidden_identity, 0},
        {vd, "disk_name", shown, 100}, {vd, "capacity", shown, 100}, {vd, "raid_level", shown, 100},
        {vd, "physical_disk_count", shown, 100},
        {vd, "system_path", hidden, 0}, {vd, "system_uuid", hidden, 0}, {vd, "system_name", shown, 100},
    };
    std::map<std::string, names> expected_names;
    for (const auto& expected : cases) {
        expected_names[expected.group].push_back(expected.name);
        SCOPED_TRACE(expected.group + "." + expected.name);
        const json& s = setting(expected.group, expected.name);
        EXPECT_EQ(s["Text"], json::object());
        EXPECT_EQ(s["Flags"], expected.flags);
        // Hidden settings have an empty Default and no texts; shown ones have texts and a table
        // length but no Default.
        if (expected.max_length == 0) {
            EXPECT_EQ(member_names(s), (names{"Name", "Default", "Text", "Flags"}));
            EXPECT_EQ(s["Default"], "");
        } else {
            EXPECT_EQ(member_names(s), (names{"Name", "Display", "Help", "Text", "Flags", "MaxLengthInMetascanTable"}));
            EXPECT_EQ(s["MaxLengthInMetascanTable"], expected.max_length);
        }
    }
    // The lookups by name above would not notice an additional or moved setting; comparing the
    // complete name lists does.
    for (const auto& [group, setting_list] : expected_names) {
        EXPECT_EQ(setting_names(groups()[group]), setting_list) << group;
    }
}

TEST(module_information_structure, lookups_carry_their_values_in_order) {
    struct value_case {
        std::string name;
        int value;
        std::string reverse_value;
        std::string state;
    };
    // A map orders its keys itself, so the order of the two lookups is checked separately below;
    // the order of values comes from the vectors.
    const std::map<std::string, std::vector<value_case>> cases{
        {"lookup_health",
         {{"critical", 0, "Critical", "LookupValueStateError"},
          {"warning", 1, "Warning", "LookupValueStateWarning"},
          {"ok", 2, "OK", "LookupValueStateOk"},
          {"offline", 3, "Offline", "LookupValueStateNone"}}},
        {"lookup_powerstate",
         {{"unknown", -1, "Unknown", "LookupValueStateNone"},
          {"off", 0, "Off", "LookupValueStateOk"},
          {"on", 1, "On", "LookupValueStateOk"},
          {"powering_off", 2, "PoweringOff", "LookupValueStateOk"},
          {"powering_on", 3, "PoweringOn", "LookupValueStateOk"}}},
    };
    EXPECT_EQ(member_names(lookups()), (names{"lookup_health", "lookup_powerstate"}));
    for (const auto& [lookup_name, values] : cases) {
        const json& lookup = lookups()[lookup_name];
        EXPECT_EQ(member_names(lookup), (names{"Name", "Mode", "LookupValues"}));
        EXPECT_EQ(lookup["Mode"], "LookupDisplayModeInteger");
        // Has to end the test on a difference, as the index below runs to the expected size.
        ASSERT_EQ(lookup["LookupValues"].size(), values.size()) << lookup_name;
        for (std::size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(lookup_name + "." + values[i].name);
            const json& value = lookup["LookupValues"][i];
            EXPECT_EQ(member_names(value), (names{"Name", "Display", "Value", "ReverseValue", "State"}));
            EXPECT_EQ(value["Name"], values[i].name);
            EXPECT_EQ(value["Value"], values[i].value);
            EXPECT_EQ(value["ReverseValue"], values[i].reverse_value);
            EXPECT_EQ(value["State"], values[i].state);
        }
    }
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::redfish::testing
