/*
 * Runs the virtual disk meta scan in process against canned Redfish answers and checks what comes
 * out: the result document, the progress messages, the log lines and the requests made. A test
 * puts JSON bodies on the fixture's server, names the systems with serve_systems, calls run() and
 * then reads the result and the recorded messages. The answers must be in place before run(), and
 * a later answer for a path is expected to replace the earlier one, which the table tests use to
 * run several cases on one fixture. The free functions build the paths, bodies and expected
 * values, so that served data and expectations share one spelling.
 */
#include <redfish/virtual_disk_metascan.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <locale>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <libresthelper/i18n_strings.hpp>
#include <redfish/i18n_strings.hpp>
#include <redfish/settings/aggregates.hpp>

#include "support/in_process_module.hpp"
#include "support/metascan_messages.hpp"

namespace {

namespace mm = tarvolin::monitoring_modules;
namespace rf = mm::redfish;
using nlohmann::json;
using rf::testing::entry_displays;
using rf::testing::in_process_module;
using progress = rf::testing::metascan_progress;
using strings = std::vector<std::string>;
using settings_map = std::map<std::string, std::string>;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// The two ids differ so that a scan that mixed them up would fail the checks on the result and
// find no matching progress.
constexpr int SENSOR_ID = 4;
constexpr unsigned REQUEST_ID = 71;
// The trailing slash matters: this exact text is compared with the requested paths and with the
// system_path of entries found under the service root.
constexpr auto ROOT = "/redfish/v1/";
constexpr auto SYSTEMS = "/redfish/v1/Systems";
// Prefix of the settings keys, ending in a dot so that a field name can be appended. Callers turn
// it into a std::string first, because two character pointers cannot be added.
constexpr auto GROUP = "virtual_disk_metascan_section.virtual_disk_metascan_group.";

std::string system_path(int n) {
    return std::string{SYSTEMS} + "/" + std::to_string(n);
}

std::string storage_collection_of(const std::string& system) {
    return system + "/Storage";
}

std::string volume_path(const std::string& storage, int n) {
    return storage + "/Volumes/" + std::to_string(n);
}

// A Redfish reference to another resource; the scan finds its way from the root to the volumes
// through these links.
json link(const std::string& path) {
    return json{{"@odata.id", path}};
}

json members(const strings& paths) {
    // Starting from an explicit array makes an empty list come out as [] and not as null, which is
    // what a test with no systems or no volumes needs.
    json list = json::array();
    for (const auto& path : paths) {
        list.push_back(link(path));
    }
    return json{{"Members", list}};
}

// Builds a complete volume body. Tests that need a field left out or of another type write their
// JSON by hand instead.
json volume(const std::string& id, const std::string& name, const std::string& raid, std::int64_t capacity,
            int drives) {
    json drive_links = json::array();
    // The drive paths are not served anywhere in these tests; just the number of links counts.
    // With drives = 0 the array stays present but empty.
    for (int n = 0; n < drives; ++n) {
        drive_links.push_back(link("/redfish/v1/Chassis/1/Drives/" + std::to_string(n)));
    }
    return json{{"Id", id},
                {"Name", name},
                {"RAIDType", raid},
                {"CapacityBytes", capacity},
                {"Links", {{"Drives", drive_links}}}};
}

// The eight values of an entry, in field order.
settings_map entry_settings(const std::string& disk_path, const std::string& disk_name, const std::string& capacity,
                            const std::string& raid_level, const std::string& drives, const std::string& system_path,
                            const std::string& system_uuid, const std::string& system_name) {
    const std::string group{GROUP};
    // The map is compared as a whole, so a missing key, an extra key or a differing value in an
    // entry fails the test.
    return {{group + "disk_path", disk_path},        {group + "disk_name", disk_name},
            {group + "capacity", capacity},          {group + "raid_level", raid_level},
            {group + "physical_disk_count", drives}, {group + "system_path", system_path},
            {group + "system_uuid", system_uuid},    {group + "system_name", system_name}};
}

// Expected progress message for one pass. The total includes the final pass over the service root,
// so one system gives "1 of 2" for the system and "2 of 2" for the root.
progress adding(int value, int system, int of) {
    return {value, rf::i18n_strings::metascan_adding_volumes_from_system(std::to_string(system), std::to_string(of))
                       .transport_form};
}

// Public, so that the cases of a table can serve their own shapes.
class virtual_disk_metascan_test : public ::testing::Test {
public:
    // Serves the service root, which links to the systems collection but does not provide it. A
    // test has to call serve_systems itself, unless it replaces that answer on purpose.
    virtual_disk_metascan_test() {
        root = {{"@odata.id", ROOT}, {"Name", "Root Service"}, {"UUID", "root-uuid"}, {"Systems", link(SYSTEMS)}};
        serve(ROOT, root);
    }

    void serve(const std::string& path, const json& body) { module.server->json(path, body.dump()); }

    // One system with one storage resource "Controller" holding the given volumes.
    std::string serve_system(int n, const std::vector<json>& volumes, const std::string& name = "Server") {
        // Paths and the UUID derive from n, so system 1 gets /redfish/v1/Systems/1 and "uuid-1".
        // Calling this again with the same n writes to the same paths again.
        const auto path = system_path(n);
        serve(path,
              {{"Name", name}, {"UUID", "uuid-" + std::to_string(n)}, {"Storage", link(storage_collection_of(path))}});
        const auto storage = storage_collection_of(path) + "/1";
        serve(storage_collection_of(path), members({storage}));
        serve(storage, {{"Name", "Controller"}, {"Volumes", link(storage + "/Volumes")}});
        strings paths;
        for (std::size_t i = 0; i < volumes.size(); ++i) {
            // Volume paths are numbered from 1 by position in the vector and do not depend on the
            // Id inside the body.
            paths.push_back(volume_path(storage, static_cast<int>(i) + 1));
            serve(paths.back(), volumes[i]);
        }
        // Also served when there are no volumes, as a collection with an empty Members array, so
        // the link from the storage resource still leads somewhere.
        serve(storage + "/Volumes", members(paths));
        return path;
    }

    void serve_systems(const strings& paths) { serve(SYSTEMS, members(paths)); }

    // Runs one complete scan and returns its result document. The looping tests call it repeatedly
    // and expect the recorded messages to cover the latest run alone.
    json run() { return module.run_metascan<rf::virtual_disk_metascan>(REQUEST_ID, SENSOR_ID); }

    std::vector<progress> progress_sent() const {
        return rf::testing::progress_of(module.messages->of_type("metascan_progress"), SENSOR_ID, REQUEST_ID);
    }

    // Takes the settings of each entry in result order. A missing "entries" or "settings" key, or
    // a setting that is not a string, throws and so fails the test.
    static std::vector<settings_map> entry_maps(const json& result) {
        std::vector<settings_map> maps;
        for (const auto& entry : result.at("entries")) {
            maps.push_back(entry.at("settings").get<settings_map>());
        }
        return maps;
    }

    in_process_module module;
    // Kept as a member so that a test can add to it and serve it again, or restore it after
    // clearing the answers.
    json root;
};

TEST_F(virtual_disk_metascan_test, lists_the_volumes_of_a_system_then_looks_at_the_service_root) {
    // The capacities are picked for exact texts: 1073741824 is 2^30 and gives 1.000 GB, while 3 <<
    // 29 is 1.5 * 2^30 and gives 1.500 GB.
    const auto system = serve_system(
        1, {volume("1", "System Volume", "RAID1", 1073741824, 2), volume("2", "Data Volume", "RAID5", 3LL << 29, 3)});
    serve_systems({system});
    const auto result = run();

    EXPECT_EQ(result.at("sensor_id"), SENSOR_ID);
    EXPECT_EQ(result.at("request_id"), REQUEST_ID);
    EXPECT_EQ(result.at("response_code"), 0);
    EXPECT_THAT(entry_displays(result), ElementsAre("Virtual Disk: System Volume", "Virtual Disk: Data Volume"));
    const auto storage = storage_collection_of(system) + "/1";
    EXPECT_THAT(entry_maps(result), ElementsAre(entry_settings(volume_path(storage, 1), "System Volume", "1.000 GB",
                                                               "RAID1", "2", system, "uuid-1", "Server (Controller)"),
                                                entry_settings(volume_path(storage, 2), "Data Volume", "1.500 GB",
                                                               "RAID5", "3", system, "uuid-1", "Server (Controller)")));

    EXPECT_THAT(progress_sent(), ElementsAre(progress{33, rf::i18n_strings::metascan_initializing().transport_form},
                                             progress{66, rf::i18n_strings::metascan_getting_systems().transport_form},
                                             adding(66, 1, 2), adding(83, 2, 2)));
    // No drive is requested: the count comes from the volume's links.
    EXPECT_EQ(module.server->requested,
              (strings{"/redfish", ROOT, SYSTEMS, system, storage_collection_of(system), storage, storage + "/Volumes",
                       volume_path(storage, 1), volume_path(storage, 2)}));
    EXPECT_THAT(
        module.messages->log_texts(6),
        ElementsAre("Checking Systems:", "  - Server", "    - Using name Server (Controller)",
                    "    - System Volume: 1.000 GB (RAID1, 2 Drives)", "    - Data Volume: 1.500 GB (RAID5, 3 Drives)",
                    "Checking Storage:", "  - Root Service", "    - No storage found"));
    strings steps;
    for (const auto& line : module.messages->log_texts(7)) {
        // The request and response traces are dropped here, since the requests are already checked
        // above; what remains is the sequence of steps.
        if (!line.starts_with("Requesting: ") && !line.starts_with("Response: ")) {
            steps.push_back(line);
        }
    }
    // The first line contains a version number, so this expectation has to change together with
    // it.
    EXPECT_THAT(steps, ElementsAre("Initialize: virtual_disk_metascan version is: 0.79.0.15989",
                                   "Initializing Redfish connection", "Requesting available systems",
                                   "Adding volumes from system 1 of 2", "Adding volumes from system 2 of 2"));
    // The result has to be the last message; progress or log output after it would fail here.
    EXPECT_EQ(module.messages->types().back(), "meta_scan_result");
}

// The expected values fit 66 + 34 * (pass - 1) / (systems + 1), rounded down. Three systems make
// four passes: 66, 66 + 8.5 = 74, 66 + 17 = 83 and 66 + 25.5 = 91. The first 66 in each row
// belongs to the step that gets the systems, and because the last pass is reported when it starts,
// the value stays below 100.
TEST_F(virtual_disk_metascan_test, progress_rises_by_system_and_never_reaches_100) {
    struct progress_case {
        int systems;
        std::vector<int> values;
    };
    const std::vector<progress_case> cases{
        {1, {33, 66, 66, 83}},
        {2, {33, 66, 66, 77, 88}},
        {3, {33, 66, 66, 74, 83, 91}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.systems);
        strings paths;
        for (int n = 1; n <= c.systems; ++n) {
            // Systems without volumes are enough, because progress counts systems and not volumes.
            paths.push_back(serve_system(n, {}));
        }
        serve_systems(paths);
        run();
        std::vector<int> values;
        for (const auto& sent : progress_sent()) {
            values.push_back(sent.value);
        }
        EXPECT_EQ(values, c.values);
        // The last message must be the service root pass, numbered one higher than the count of
        // systems.
        EXPECT_EQ(progress_sent().back(), adding(c.values.back(), c.systems + 1, c.systems + 1));
    }
}

// Each case serves a single volume body and checks its entry and its log line. The name falls back
// from Name to Id to "n/a", the RAID level to "n/a", the drive count to 0 and the capacity to
// 0.000 GB.
TEST_F(virtual_disk_metascan_test, missing_volume_values_take_their_fallbacks) {
    struct value_case {
        std::string name;
        json volume;
        std::string display;
        settings_map expected;  // the fields that differ from an empty text
        std::string log_line;
    };
    const std::string group{GROUP};
    // A capacity given as text is still converted, so "1073741824" gives 1.000 GB, whereas null,
    // 2.5 and 2^64 - 1 give zero. The large value is 4 bytes short of 37748736 * 2^30, a
    // difference that vanishes at three decimals. The case with neither name nor id has a
    // Description because an empty object would count as an invalid resource and end the scan.
    const std::vector<value_case> cases{
        {"no name, an id",
         {{"Id", "1"}},
         "Virtual Disk: 1",
         {{group + "disk_name", "1"},
          {group + "capacity", "0.000 GB"},
          {group + "raid_level", "n/a"},
          {group + "physical_disk_count", "0"}},
         "    - 1: 0.000 GB (n/a, 0 Drives)"},
        {"neither name nor id",
         {{"Description", "d"}},
         "Virtual Disk: n/a",
         {{group + "disk_name", "n/a"},
          {group + "capacity", "0.000 GB"},
          {group + "raid_level", "n/a"},
          {group + "physical_disk_count", "0"}},
         "    - n/a: 0.000 GB (n/a, 0 Drives)"},
        {"null capacity",
         {{"Name", "V"}, {"CapacityBytes", nullptr}},
         "Virtual Disk: V",
         {{group + "disk_name", "V"},
          {group + "capacity", "0.000 GB"},
          {group + "raid_level", "n/a"},
          {group + "physical_disk_count", "0"}},
         "    - V: 0.000 GB (n/a, 0 Drives)"},
        {"capacity as text",
         {{"Name", "V"}, {"CapacityBytes", "1073741824"}, {"RAIDType", "RAID0"}, {"Links", json::object()}},
         "Virtual Disk: V",
         {{group + "disk_name", "V"},
          {group + "capacity", "1.000 GB"},
          {group + "raid_level", "RAID0"},
          {group + "physical_disk_count", "0"}},
         "    - V: 1.000 GB (RAID0, 0 Drives)"},
        {"capacity of an unexpected type",
         {{"Name", "V"},
          {"CapacityBytes", 2.5},
          {"Links", {{"Drives", json::array({link("/d/1"), link("/d/2"), link("/d/3")})}}}},
         "Virtual Disk: V",
         {{group + "disk_name", "V"},
          {group + "capacity", "0.000 GB"},
          {group + "raid_level", "n/a"},
          {group + "physical_disk_count", "3"}},
         "    - V: 0.000 GB (n/a, 3 Drives)"},
        {"capacity of the largest unsigned number, which servers write for an unknown one",
         {{"Name", "V"}, {"CapacityBytes", 18446744073709551615ULL}},
         "Virtual Disk: V",
         {{group + "disk_name", "V"},
          {group + "capacity", "0.000 GB"},
          {group + "raid_level", "n/a"},
          {group + "physical_disk_count", "0"}},
         "    - V: 0.000 GB (n/a, 0 Drives)"},
        {"capacity beyond 2^53, rounded",
         {{"Name", "Big"}, {"CapacityBytes", 40532396646334460LL}},
         "Virtual Disk: Big",
         {{group + "disk_name", "Big"},
          {group + "capacity", "37748736.000 GB"},
          {group + "raid_level", "n/a"},
          {group + "physical_disk_count", "0"}},
         "    - Big: 37748736.000 GB (n/a, 0 Drives)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes to the same paths as the case before, so its volume is replaced and the answers
        // need no clearing.
        const auto system = serve_system(1, {c.volume});
        serve_systems({system});
        const auto result = run();
        EXPECT_THAT(entry_displays(result), ElementsAre(c.display));
        const auto maps = entry_maps(result);
        ASSERT_EQ(maps.size(), 1U);
        // Looks only at the fields listed in the case. The disk path and the system fields are not
        // compared here, but the size check below still requires all eight keys.
        for (const auto& [key, value] : c.expected) {
            EXPECT_EQ(maps[0].at(key), value) << key;
        }
        EXPECT_EQ(maps[0].size(), 8U);
        EXPECT_THAT(module.messages->log_texts(6), ::testing::Contains(c.log_line));
    }
}

// Unlike a number of an unsuitable type or size, which counts as zero, text that cannot be
// converted is an error for the whole scan. The second value is 2^63, one more than a signed
// 64-bit integer can hold.
TEST_F(virtual_disk_metascan_test, a_capacity_text_that_is_no_integer_in_range_ends_the_meta_scan) {
    // The quotes are part of the raw literals, so each value lands in the body as a JSON string
    // and not as a bare word or a number.
    for (const auto* value : {R"("lots")", R"("9223372036854775808")"}) {
        SCOPED_TRACE(value);
        const auto system = serve_system(1, {volume("1", "V", "RAID1", 1, 0)});
        serve_systems({system});
        // Must come after serve_system, which has just put a valid volume at this path.
        module.server->json(volume_path(storage_collection_of(system) + "/1", 1),
                            std::string{R"({"Name": "V", "CapacityBytes": )"} + value + "}");
        const auto result = run();
        EXPECT_EQ(result.at("response_code"), 5);
        EXPECT_THAT(result.at("message").at("transport").get<std::string>(),
                    StartsWith("#:libjsonparser.error.conversion"));
        EXPECT_TRUE(result.at("entries").empty());
    }
}

// A decimal comma and digit grouping, as a host process may set them for the whole process.
struct comma_decimal final : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The escape is a character with the value 3, not the digit, and means groups of three digits.
    // Under this facet the capacity below would read 37.748.736,000.
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(virtual_disk_metascan_test, the_capacity_text_keeps_its_form_whatever_the_global_locale) {
    // The locale owns and deletes its facets.
    const auto previous = std::locale::global(std::locale(std::locale::classic(), new comma_decimal));
    // The number needs more than three digits before the decimal point; a small capacity would
    // show the decimal comma but not the grouping.
    const auto system = serve_system(1, {volume("1", "Big", "RAID1", 40532396646334460LL, 0)});
    serve_systems({system});
    const auto result = run();
    // The global locale belongs to the whole process. It is put back before the checks, because a
    // failing ASSERT_EQ leaves the test at once and later tests would then run with the comma.
    std::locale::global(previous);
    const auto maps = entry_maps(result);
    ASSERT_EQ(maps.size(), 1U);
    EXPECT_EQ(maps[0].at(std::string{GROUP} + "capacity"), "37748736.000 GB");
    EXPECT_THAT(module.messages->log_texts(6), ::testing::Contains("    - Big: 37748736.000 GB (RAID1, 0 Drives)"));
}

// The log shows "n/a" for a system without a name, but the label is built from the empty name
// itself. A storage name is added in parentheses only if there is one, so the results are "
// (Controller)", with its leading space, and an empty label.
TEST_F(virtual_disk_metascan_test, the_storage_label_uses_the_names_as_read) {
    const auto path = system_path(1);
    serve(path, {{"UUID", "u"}, {"Storage", link(storage_collection_of(path))}});
    const auto storage = storage_collection_of(path) + "/1";
    const auto unnamed = storage_collection_of(path) + "/2";
    serve(storage_collection_of(path), members({storage, unnamed}));
    serve(storage, {{"Name", "Controller"}, {"Volumes", link(storage + "/Volumes")}});
    serve(unnamed, {{"Volumes", link(unnamed + "/Volumes")}});
    serve(storage + "/Volumes", members({volume_path(storage, 1)}));
    serve(unnamed + "/Volumes", members({volume_path(unnamed, 1)}));
    serve(volume_path(storage, 1), {{"Name", "A"}});
    serve(volume_path(unnamed, 1), {{"Name", "B"}});
    serve_systems({path});
    const auto result = run();
    const auto maps = entry_maps(result);
    ASSERT_EQ(maps.size(), 2U);
    EXPECT_EQ(maps[0].at(std::string{GROUP} + "system_name"), " (Controller)");
    EXPECT_EQ(maps[1].at(std::string{GROUP} + "system_name"), "");
    EXPECT_THAT(
        module.messages->log_texts(6),
        ElementsAre("Checking Systems:", "  - n/a", "    - Using name  (Controller)",
                    "    - A: 0.000 GB (n/a, 0 Drives)", "    - Using name ", "    - B: 0.000 GB (n/a, 0 Drives)",
                    "Checking Storage:", "  - Root Service", "    - No storage found"));
}

TEST_F(virtual_disk_metascan_test, missing_or_empty_collections_give_no_entries_and_a_log_line) {
    struct shape_case {
        std::string name;
        // Receives the fixture as an argument, since the table's lambdas are not members and reach
        // serve() from outside.
        std::function<void(virtual_disk_metascan_test&, const std::string&)> serve_system;
        strings lines;  // the system's lines after its name
    };
    const auto storage_of = [](const std::string& system) { return storage_collection_of(system) + "/1"; };
    // Serves a system called "S" with the given body as its Storage collection, which lets a case
    // pass a collection without Members.
    const auto with_storage = [](virtual_disk_metascan_test& t, const std::string& path, const json& collection) {
        t.serve(path, {{"Name", "S"}, {"Storage", link(storage_collection_of(path))}});
        t.serve(storage_collection_of(path), collection);
    };
    // The full stop tells two situations apart: "No storage found" means the system has no Storage
    // link, "No storage found." that the collection exists but yields no members. Missing and
    // empty Volumes share one text, which follows the label line.
    const std::vector<shape_case> cases{
        {"no Storage",
         [](virtual_disk_metascan_test& t, const std::string& path) {
             t.serve(path, {{"Name", "S"}});
         },
         {"    - No storage found"}},
        {"empty Storage collection",
         [with_storage](virtual_disk_metascan_test& t, const std::string& path) {
             with_storage(t, path, {{"Members", json::array()}});
         },
         {"    - No storage found."}},
        {"Storage collection without Members",
         [with_storage](virtual_disk_metascan_test& t, const std::string& path) {
             with_storage(t, path, {{"Name", "Storage"}});
         },
         {"    - No storage found."}},
        {"storage without Volumes",
         [with_storage, storage_of](virtual_disk_metascan_test& t, const std::string& path) {
             with_storage(t, path, members({storage_of(path)}));
             t.serve(storage_of(path), {{"Name", "C"}});
         },
         {"    - Using name S (C)", "    - No volumes found."}},
        {"empty Volumes collection",
         [with_storage, storage_of](virtual_disk_metascan_test& t, const std::string& path) {
             with_storage(t, path, members({storage_of(path)}));
             t.serve(storage_of(path), {{"Name", "C"}, {"Volumes", link(storage_of(path) + "/Volumes")}});
             t.serve(storage_of(path) + "/Volumes", {{"Members", json::array()}});
         },
         {"    - Using name S (C)", "    - No volumes found."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the resources of the previous case, so that nothing left over can answer a
        // request. This also drops the entry point and the service root, which therefore have to
        // be served again before the case adds its own shape.
        module.server->answers.clear();
        module.server->json("/redfish", R"({"v1": "/redfish/v1/"})");
        serve(ROOT, root);
        c.serve_system(*this, system_path(1));
        serve_systems({system_path(1)});
        const auto result = run();
        EXPECT_EQ(result.at("response_code"), 0);
        EXPECT_TRUE(result.at("entries").empty());
        strings expected{"Checking Systems:", "  - S"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        // The root has no Storage in this test, so each case ends with the same three lines, which
        // also shows that an empty system does not stop the root pass.
        expected.insert(expected.end(), {"Checking Storage:", "  - Root Service", "    - No storage found"});
        EXPECT_EQ(module.messages->log_texts(6), expected);
    }
}

TEST_F(virtual_disk_metascan_test, a_storage_collection_reached_twice_gives_its_volumes_twice_but_one_request_each) {
    const auto first = serve_system(1, {volume("1", "Shared", "RAID1", 1, 1)});
    const auto second = system_path(2);
    // The second system links to the first one's Storage collection, so both lead to the same
    // volume.
    serve(second, {{"Name", "Other"}, {"UUID", "uuid-2"}, {"Storage", link(storage_collection_of(first))}});
    serve_systems({first, second});
    const auto result = run();
    EXPECT_THAT(entry_displays(result), ElementsAre("Virtual Disk: Shared", "Virtual Disk: Shared"));
    const auto maps = entry_maps(result);
    ASSERT_EQ(maps.size(), 2U);
    // The system fields must come from the system through which the volume was reached, even
    // though its document was already loaded for the first one.
    EXPECT_EQ(maps[0].at(std::string{GROUP} + "system_path"), first);
    EXPECT_EQ(maps[1].at(std::string{GROUP} + "system_path"), second);
    EXPECT_EQ(maps[1].at(std::string{GROUP} + "system_uuid"), "uuid-2");
    EXPECT_EQ(maps[1].at(std::string{GROUP} + "system_name"), "Other (Controller)");
    const auto volume = volume_path(storage_collection_of(first) + "/1", 1);
    // Two entries but a single request: the document has to be reused within a run.
    EXPECT_EQ(std::count(module.server->requested.begin(), module.server->requested.end(), volume), 1);
}

TEST_F(virtual_disk_metascan_test, a_storage_collection_of_the_service_root_is_listed_under_the_root) {
    const auto storage = std::string{"/redfish/v1/Storage/1"};
    // The root served by the constructor has no Storage link, so it is extended here and served
    // again to replace that answer.
    root["Storage"] = link("/redfish/v1/Storage");
    serve(ROOT, root);
    serve("/redfish/v1/Storage", members({storage}));
    serve(storage, {{"Name", "Pool"}, {"Volumes", link(storage + "/Volumes")}});
    serve(storage + "/Volumes", members({storage + "/Volumes/7"}));
    serve(storage + "/Volumes/7", volume("7", "Pooled", "RAID6", 0, 0));
    // At least one system is needed even though it contributes no volume, because an empty systems
    // collection ends the scan before the service root is searched.
    serve_systems({serve_system(1, {})});
    const auto result = run();
    EXPECT_THAT(entry_maps(result), ElementsAre(entry_settings(storage + "/Volumes/7", "Pooled", "0.000 GB", "RAID6",
                                                               "0", ROOT, "root-uuid", "Root Service (Pool)")));
}

TEST_F(virtual_disk_metascan_test, no_systems_end_the_meta_scan_before_the_service_root_pass) {
    serve_systems({});
    const auto result = run();
    EXPECT_EQ(result.at("response_code"), 5);
    EXPECT_EQ(result.at("message"), (json{{"transport", rf::i18n_strings::error_no_systems_found().transport_form},
                                          {"text", "No systems found."}}));
    EXPECT_TRUE(result.at("entries").empty());
    EXPECT_THAT(module.messages->log_texts(6), ElementsAre("Checking Systems:", "  - No systems found."));
    // Only the values 33 and 66 have been sent by then; no message about adding volumes may
    // follow.
    EXPECT_EQ(progress_sent().size(), 2U);
    EXPECT_EQ(module.messages->log_texts().back(), "No systems found.");
}

// Each case starts from a setup with one system and one volume and spoils a single answer.
// Whatever stage fails, the result must keep the sensor and request ids, carry response code 5 and
// list no entries.
TEST_F(virtual_disk_metascan_test, failures_end_the_meta_scan_with_an_error_result) {
    struct failure_case {
        std::string name;
        std::function<void(virtual_disk_metascan_test&)> change;
        // Only the start of the transport text is compared, so details that follow the error key
        // may vary.
        std::string transport_prefix;
    };
    // The path that serve_system(1, ...) gives its storage resource, so the cases below hit the
    // answers it has served.
    const auto storage = storage_collection_of(system_path(1)) + "/1";
    const std::vector<failure_case> cases{
        {"service root without Systems",
         [](virtual_disk_metascan_test& t) {
             t.serve(ROOT, {{"Name", "Root"}});
         },
         rf::i18n_strings::error_service_not_found_in("Systems", "Redfish root service").transport_form},
        {"credentials refused", [](virtual_disk_metascan_test& t) { t.module.server->reply(ROOT, 401, "{}"); },
         "#:libresthelper.error.authentication_failed"},
        {"storage resource gone",
         [storage](virtual_disk_metascan_test& t) { t.module.server->reply(storage, 404, "{}"); },
         mm::libresthelper::i18n_strings::libresthelper_error_not_found().transport_form},
        {"volume not JSON",
         [storage](virtual_disk_metascan_test& t) { t.module.server->json(volume_path(storage, 1), "nope"); },
         "#:libjsonparser.error.parse"},
        {"volume entry without a link",
         [storage](virtual_disk_metascan_test& t) {
             // The braces matter: the outermost list holds the array's elements and the inner ones
             // form the object {"Name": "x"}, a member that has no @odata.id.
             t.serve(storage + "/Volumes", {{"Members", json::array({{{"Name", "x"}}})}});
         },
         "#:libparser.error.empty_result"},
        {"system entry without a link",
         [](virtual_disk_metascan_test& t) {
             t.serve(SYSTEMS, {{"Members", json::array({{{"Id", "1"}}})}});
         },
         "#:libparser.error.empty_result"},
        {"Members not an array of objects",
         [](virtual_disk_metascan_test& t) {
             // Here the member is a bare string instead of an object, so the error is about its
             // type and not about a missing link.
             t.serve(SYSTEMS, {{"Members", json::array({"/redfish/v1/Systems/1"})}});
         },
         "#:libparser.error.unexpected_type"},
        {"empty volume resource",
         [storage](virtual_disk_metascan_test& t) { t.serve(volume_path(storage, 1), json::object()); },
         rf::i18n_strings::error_resource_invalid(volume_path(storage, 1)).transport_form},
        // A link whose fragment names nothing yields no document: an invalid resource, not a crash.
        {"system link naming nothing",
         [](virtual_disk_metascan_test& t) { t.serve_systems({system_path(1) + "#/Nothing"}); },
         rf::i18n_strings::error_resource_invalid(system_path(1) + "#/Nothing").transport_form},
        {"volume link naming nothing",
         [storage](virtual_disk_metascan_test& t) {
             t.serve(storage + "/Volumes", members({volume_path(storage, 1) + "#/X"}));
         },
         rf::i18n_strings::error_resource_invalid(volume_path(storage, 1) + "#/X").transport_form},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        module.server->answers.clear();
        module.server->json("/redfish", R"({"v1": "/redfish/v1/"})");
        serve(ROOT, root);
        serve_systems({serve_system(1, {volume("1", "V", "RAID1", 1, 0)})});
        // Has to run after the setup above, which would otherwise overwrite the spoiled answer
        // with a good one.
        c.change(*this);
        const auto result = run();
        EXPECT_EQ(result.at("response_code"), 5);
        EXPECT_EQ(result.at("sensor_id"), SENSOR_ID);
        EXPECT_EQ(result.at("request_id"), REQUEST_ID);
        EXPECT_THAT(result.at("message").at("transport").get<std::string>(), StartsWith(c.transport_prefix));
        EXPECT_TRUE(result.at("entries").empty());
    }
}

TEST_F(virtual_disk_metascan_test, a_sensor_reads_back_exactly_the_values_of_an_entry) {
    // The comma, colon, brackets and the non-ASCII letter test that names pass from the scan into
    // the sensor settings without being altered, split or escaped.
    serve_systems({serve_system(1, {volume("1", "V, with: [marks]", "RAID1", 1, 2)}, "Sérveur")});
    const auto maps = entry_maps(run());
    ASSERT_EQ(maps.size(), 1U);
    auto block = rf::testing::connection_block();
    // The entry's keys already carry the full prefix, so they go into the sensor's settings as
    // they are.
    block.values.insert(maps[0].begin(), maps[0].end());
    const rf::settings::virtual_disk_sensor sensor_settings{block};
    const auto& group = sensor_settings.metascan_section.group;
    // Writing the group back must give exactly the entry's map, so a field that one side lacks or
    // spells differently fails here.
    EXPECT_EQ(group.to_map(rf::settings::virtual_disk_metascan_section::SECTION_NAME),
              (rf::settings::setting_map{maps[0].begin(), maps[0].end()}));
    EXPECT_EQ(group.disk_name, "V, with: [marks]");
    EXPECT_EQ(group.system_name, "Sérveur (Controller)");
}

}  // namespace
