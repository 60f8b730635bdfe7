// The virtual disk sensor and its meta-scan through the nine exports of the built module, against
// the fake Redfish server on our own tree and on the shared mockups.
#include <algorithm>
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
#include <libresthelper/i18n_strings.hpp>
#include <module_harness/settings_block.hpp>
#include <redfish/i18n_strings.hpp>
#include <test_peers/temp_dir.hpp>

#include "support/module_with_server.hpp"
#include "support/recorded_messages.hpp"
#include "support/result_values.hpp"
#include "support/trees.hpp"
#include "volume_oracle.hpp"

namespace {

namespace mm = tarvolin::monitoring_modules;
namespace fs = std::filesystem;
namespace keys = mm::module_harness::setting_keys;
using mm::module_harness::recorded_message;
using mm::redfish::testing::edit_resource;
using mm::redfish::testing::log_lines;
using mm::redfish::testing::mockup;
using mm::redfish::testing::of_type;
using mm::redfish::testing::small_tree;
using mm::redfish::testing::tree_oracle;
using mm::redfish::testing::values_of;
using mm::redfish::testing::volume_oracle;
using nlohmann::json;
using settings_map = std::map<std::string, std::string>;
using strings = std::vector<std::string>;
using values = std::map<int, std::int64_t>;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// The password holds a colon and a comma, so a client that split or joined credentials carelessly
// at either character would be refused by the fake server.
constexpr auto PASSWORD = "vd:pass,word";
constexpr int CHECK_ID = 5;
constexpr int METASCAN_SENSOR_ID = 9;
constexpr unsigned REQUEST_ID = 23;
// The prefix ends with its dot and a setting's name is appended to it. It is a plain character
// pointer, so it has to be wrapped in std::string before the plus.
constexpr auto GROUP = "virtual_disk_metascan_section.virtual_disk_metascan_group.";
// The order matters: a name's position is also the id of its channel in the values maps. A scan
// with {3, 1}, for example, counts one drive under channel.drives_warning.
const std::vector<std::string> CHANNEL_NAMES{"channel.virtual_disk_status", "channel.capacity",
                                             "channel.drives_critical",     "channel.drives_warning",
                                             "channel.drives_ok",           "channel.drives_offline"};

// The message of a scan whose text was left in its transport form. Comparing the whole object
// checks both fields at once. Some errors do arrive with an English text instead, as the failed
// integer conversion further down shows.
json untranslated(const std::string& text) {
    return json{{"transport", text}, {"text", text}};
}

std::string transport_of(const json& result) {
    return result.at("message").at("transport").get<std::string>();
}

// The module and the fake server, with this family's check, meta-scan and sensor blocks.
class virtual_disk_module final : public mm::redfish::testing::module_with_server {
public:
    using base = mm::redfish::testing::module_with_server;

    explicit virtual_disk_module(const fs::path& tree) : base(tree, PASSWORD, 11) {}

    // The kind is set here and not by the caller, so one block can serve two calls: the test of
    // wrong credentials hands the same block to check and then to metascan.
    json check(mm::module_harness::settings_block settings) {
        // The qualification is needed. The check overloads of this class hide those of the base,
        // so an unqualified call with an id and a block would not compile. The same goes for
        // metascan and sensor_block.
        return base::check(CHECK_ID, settings.set_kind("redfish_check"));
    }

    json check() { return check(block("redfish_check")); }

    json metascan(mm::module_harness::settings_block settings) {
        return base::metascan(METASCAN_SENSOR_ID, REQUEST_ID, settings.set_kind("virtual_disk_metascan"));
    }

    json metascan() { return metascan(block("virtual_disk_metascan")); }

    mm::module_harness::settings_block sensor_block(const settings_map& entry_settings) const {
        return base::sensor_block("virtual_disk_sensor", entry_settings);
    }
};

// Collects the percentages in the order in which they were sent. A message with a foreign sensor
// or request id is reported as a failure but still collected, so the comparison in the caller
// shows the full sequence.
std::vector<int> progress_of(const std::vector<recorded_message>& messages) {
    std::vector<int> progress;
    for (const auto& message : of_type(messages, "metascan_progress")) {
        EXPECT_EQ(message.at("sensor_id"), METASCAN_SENSOR_ID);
        EXPECT_EQ(message.at("request_id"), REQUEST_ID);
        progress.push_back(message.at("progress").get<int>());
    }
    return progress;
}

// Puts the two entry points in front of the expected requests. A new sensor reads them in its
// first scan; after a successful scan the next one goes straight to its resources.
strings with_entry_points(const strings& requests) {
    strings all{"/redfish", "/redfish/v1/"};
    all.insert(all.end(), requests.begin(), requests.end());
    return all;
}

// A sensor from the entry, scanned twice, against what the tree holds.
void scan_twice_and_compare(virtual_disk_module& module, const volume_oracle& oracle, const settings_map& settings,
                            int sensor_id) {
    const auto announced = module.create(sensor_id, module.sensor_block(settings));
    // The size is asserted because the loop indexes CHANNEL_NAMES with it. A failed assertion
    // leaves this function but not the caller, which goes on with its next entry.
    ASSERT_EQ(announced.size(), CHANNEL_NAMES.size());
    for (std::size_t i = 0; i < announced.size(); ++i) {
        EXPECT_EQ(announced[i].at("sensor_id"), sensor_id);
        EXPECT_EQ(announced[i].at("channel").at("name"), CHANNEL_NAMES[i]);
    }
    // Creating a sensor announces its channels without asking the server for anything; the first
    // request belongs to the first scan.
    EXPECT_TRUE(module.requested().empty());

    // One expectation serves both rounds, because nothing changes the tree between them. The
    // second scan must therefore give the same result with two requests fewer.
    const auto expected = oracle.sensor_scan(settings);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("scan " + std::to_string(round));
        const auto result = module.scan(sensor_id);
        EXPECT_EQ(module.requested(), round == 1 ? with_entry_points(expected.requests) : expected.requests);
        EXPECT_EQ(result.at("sensor_id"), sensor_id);
        // A failed scan answers with response code 3, where a failed meta-scan answers with 5. The
        // error is compared as a prefix, and the remaining checks are skipped because a failed
        // scan has no values to compare.
        if (expected.error) {
            EXPECT_EQ(result.at("response_code"), 3);
            EXPECT_THAT(transport_of(result), StartsWith(*expected.error));
            continue;
        }
        EXPECT_EQ(result.at("response_code"), 0);
        EXPECT_EQ(result.at("error_code"), 0);
        EXPECT_EQ(values_of(result), expected.values);
        EXPECT_EQ(result.at("message"), untranslated(expected.message));
        // All channels were announced when the sensor was created, so a scan must not add further
        // ones.
        EXPECT_TRUE(of_type(module.last, "dynamic_channel").empty());
        const auto lines = log_lines(module.last, "sensor", 7);
        EXPECT_THAT(lines, ::testing::Contains("Capacity: " + std::to_string(expected.values.at(1))));
        // These two lines must enclose everything else the scan logs at this level. The comparison
        // is exact, down to the two spaces before the closing hashes of the exit line.
        EXPECT_EQ(lines.front(), "#################### Enter sensor scan ####################");
        EXPECT_EQ(lines.back(), "#################### Exit sensor scan  ####################");
    }
    module.destroy(sensor_id);
}

// The whole road on one tree: the check, the meta-scan, and a sensor from every entry scanned
// twice, each compared with what the tree's files hold.
void walk_the_whole_road(const fs::path& tree) {
    const tree_oracle files{tree};
    const volume_oracle oracle{files};
    virtual_disk_module module{tree};
    // Without a module that came up, each later call would fail for the same reason, so the walk
    // ends here.
    ASSERT_TRUE(module.initialised);

    // A count that is missing and a count of zero both mean that the check must fail, hence
    // value_or(0). One system is enough for success.
    EXPECT_EQ(module.check().at("success"), files.system_count().value_or(0) > 0);

    const auto metascan = module.metascan();
    const auto expected = oracle.volumes();
    EXPECT_EQ(metascan.at("sensor_id"), METASCAN_SENSOR_ID);
    EXPECT_EQ(metascan.at("request_id"), REQUEST_ID);
    EXPECT_EQ(module.requested(), expected.requests);
    EXPECT_EQ(log_lines(module.last, "runtime", 6), expected.lines);
    EXPECT_EQ(progress_of(module.last), expected.progress);
    EXPECT_THAT(log_lines(module.last, "runtime"),
                ::testing::Contains("Initialize: virtual_disk_metascan version is: 0.79.0.15989"));
    // Credentials are expected with the very first request too: the client sends them unasked and
    // does not wait for a 401. Status 200 is demanded only where the oracle foresees no error,
    // since a failing walk may well have met another answer.
    for (const auto& request : module.server->requests()) {
        EXPECT_TRUE(request.credentials_sent);
        EXPECT_EQ(request.method, "GET");
        if (!expected.error) {
            EXPECT_EQ(request.status, 200) << request.path;
        }
    }
    if (expected.error) {
        EXPECT_EQ(metascan.at("response_code"), 5);
        EXPECT_THAT(transport_of(metascan), StartsWith(*expected.error));
        EXPECT_TRUE(metascan.at("entries").empty());
        // A failed meta-scan lists no entries, so there is nothing to build a sensor from.
        return;
    }
    EXPECT_EQ(metascan.at("response_code"), 0);
    const auto& entries = metascan.at("entries");
    // Both lists are read with the same index below, so unequal lengths must end the test here.
    ASSERT_EQ(entries.size(), expected.entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& want = expected.entries[i];
        SCOPED_TRACE(want.display);
        EXPECT_EQ(entries[i].at("display"), untranslated(want.display));
        // The sensor is built from the settings the module itself returned, not from the oracle's
        // copy. This proves that an entry can be turned into a working sensor as it stands.
        const auto settings = entries[i].at("settings").get<settings_map>();
        EXPECT_EQ(settings, want.settings);
        // Ids from 100 upwards stay clear of the check's 5 and the meta-scan's 9 in the recorded
        // messages.
        scan_twice_and_compare(module, oracle, settings, 100 + static_cast<int>(i));
    }
}

TEST(virtual_disk_e2e, the_whole_road_on_our_tree) {
    walk_the_whole_road(small_tree());
}

TEST(virtual_disk_e2e, our_tree_gives_the_values_it_holds) {
    // Written out once, so that the oracle itself is checked against the tree's own numbers.
    const tree_oracle files{small_tree()};
    const volume_oracle oracle{files};
    const auto walk = oracle.volumes();
    ASSERT_EQ(walk.entries.size(), 2U);
    EXPECT_EQ(walk.entries[1].display, "Virtual Disk: Data Volume");
    const auto& settings = walk.entries[1].settings;
    // The unit is 1024 to the power of three bytes: 1920394248192 / 1073741824 = 1788.507.
    // Dividing by a thousand million would give 1920.394.
    EXPECT_EQ(settings.at(std::string{GROUP} + "capacity"), "1788.507 GB");
    EXPECT_EQ(settings.at(std::string{GROUP} + "physical_disk_count"), "3");
    EXPECT_EQ(settings.at(std::string{GROUP} + "system_name"), "Example Server (Example Storage Controller)");
    EXPECT_EQ(settings.at(std::string{GROUP} + "system_uuid"), "3b9c7e10-5d2a-4f61-9e83-2a4b6c8d0e1f");
    EXPECT_EQ(walk.progress, (std::vector<int>{33, 66, 66, 83}));
    const auto scan = oracle.sensor_scan(settings);
    // Channels 2 to 5 together account for the volume's drives: 0 + 1 + 2 + 0 = 3, the
    // physical_disk_count above.
    EXPECT_EQ(scan.values, (values{{0, 1}, {1, 1920394248192}, {2, 0}, {3, 1}, {4, 2}, {5, 0}}));
    // A drive that only warns is named in the message as well, under the same error key as one
    // that is offline.
    EXPECT_EQ(scan.message, "#:error.drive_failed[Bay 3,EXD0000104,Warning]");
    EXPECT_EQ(oracle.sensor_scan(walk.entries[0].settings).values,
              (values{{0, 2}, {1, 960197124096}, {2, 0}, {3, 0}, {4, 2}, {5, 0}}));
}

class virtual_disk_mockup_test : public ::testing::TestWithParam<std::string> {};

TEST_P(virtual_disk_mockup_test, the_whole_road) {
    const auto tree = mockup(GetParam());
    // The shared mockups are optional. A machine without them skips these cases and does not fail
    // them.
    if (!fs::exists(tree / "index.json")) {
        GTEST_SKIP() << "no mockup at " << tree;
    }
    walk_the_whole_road(tree);
}

// GoogleTest allows only letters, digits and underscores in the names of test cases. The
// parameters contain slashes and hyphens, so they need a name generator of their own.
INSTANTIATE_TEST_SUITE_P(mockups, virtual_disk_mockup_test,
                         ::testing::Values("dmtf/public-localstorage", "dmtf/public-tower", "dmtf/public-bladed",
                                           "dmtf/public-rackmount1", "hpe-cray/XL675d_A100"),
                         mm::redfish::testing::mockup_test_name);

// A copy of a tree to edit, served by a module and a server of its own.
class virtual_disk_variant_test : public ::testing::Test {
protected:
    // The old tree is removed first, so that a test which copies more than once, such as the loop
    // over the shape cases, does not carry edits from one case into the next.
    void copy(const fs::path& source) {
        fs::remove_all(tree);
        mm::redfish::testing::copy_tree(source, tree);
    }

    // The resource is named relative to the tree, and an empty name means the service root. Edits
    // also reach a running server: several tests change a file between two scans and expect the
    // new value in the second.
    void edit(const std::string& resource, const std::function<void(json&)>& change) {
        edit_resource(tree, resource, change);
    }

    // The old module and its server are gone before the new ones are built; a plain assignment
    // would have both alive for a moment. The returned reference is valid until the next start()
    // or module.reset().
    virtual_disk_module& start() {
        module.reset();
        module = std::make_unique<virtual_disk_module>(tree);
        EXPECT_TRUE(module->initialised);
        return *module;
    }

    // The entries of a successful meta-scan.
    std::vector<settings_map> entries() {
        // Needs start() first, as module is null until then. It is a call to the module like any
        // other, so m.last and m.requested() describe this meta-scan afterwards.
        const auto result = module->metascan();
        EXPECT_EQ(result.at("response_code"), 0);
        std::vector<settings_map> found;
        for (const auto& entry : result.at("entries")) {
            found.push_back(entry.at("settings").get<settings_map>());
        }
        return found;
    }

    // The order of these members matters. The path of the tree is built from folder, so folder
    // comes first; module comes last and is therefore destroyed first, while the files it serves
    // still exist.
    mm::test_peers::temp_dir folder;
    fs::path tree = fs::path(folder.path()) / "tree";
    std::unique_ptr<virtual_disk_module> module;
};

TEST_F(virtual_disk_variant_test, a_capacity_integer_beyond_the_signed_range_reads_as_zero_in_sensor_and_meta_scan) {
    if (!fs::exists(mockup("dmtf/public-tower") / "index.json")) {
        GTEST_SKIP() << "no tower mockup";
    }
    // Remote Render Storage holds 23058430092136940000 bytes; the tower's Fiber Channel storage
    // links the NVMe volumes instead of its own, so only a sensor reaches it as the tree stands.
    copy(mockup("dmtf/public-tower"));
    const std::string storage = "/redfish/v1/Systems/437XR1238R2/Storage/HAFiberChannel";
    auto& m = start();
    // The settings are written by hand, as no meta-scan entry leads to this volume yet. These
    // three are enough for a scan; name, capacity and the like are not needed.
    settings_map render{{std::string{GROUP} + "disk_path", storage + "/Volumes/RenderStorage"},
                        {std::string{GROUP} + "system_path", "/redfish/v1/Systems/437XR1238R2"},
                        {std::string{GROUP} + "system_uuid", "38947555-7742-3448-3784-823347823834"}};
    ASSERT_EQ(m.create(1, m.sensor_block(render)).size(), 6U);
    auto result = m.scan(1);
    EXPECT_EQ(result.at("response_code"), 0);
    EXPECT_EQ(values_of(result).at(1), 0);

    const std::string volume = "Systems/437XR1238R2/Storage/HAFiberChannel/Volumes/RenderStorage";
    // This is 2 to the power of 63, the smallest integer that no longer fits a signed 64-bit
    // value. One less, in the next edit, is the largest that does and must come through unchanged.
    edit(volume, [](json& resource) { resource["CapacityBytes"] = 9223372036854775808ULL; });
    EXPECT_EQ(values_of(m.scan(1)).at(1), 0);
    edit(volume, [](json& resource) { resource["CapacityBytes"] = 9223372036854775807LL; });
    EXPECT_EQ(values_of(m.scan(1)).at(1), 9223372036854775807LL);
    // A text beyond the range is still a conversion error.
    edit(volume, [](json& resource) { resource["CapacityBytes"] = "9223372036854775808"; });
    result = m.scan(1);
    EXPECT_EQ(result.at("response_code"), 3);
    EXPECT_EQ(result.at("message").at("text"), "'9223372036854775808' could not be converted to 'integer'.");
    EXPECT_TRUE(result.at("values").empty());

    // With its own volumes linked, the meta-scan meets a value servers write for an unknown one,
    // and still lists every volume: this one with 0 bytes.
    edit(volume, [](json& resource) { resource["CapacityBytes"] = 18446744073709551615ULL; });
    edit("Systems/437XR1238R2/Storage/HAFiberChannel",
         [&](json& resource) { resource["Volumes"]["@odata.id"] = storage + "/Volumes"; });
    const auto listed = entries();
    const auto found = std::find_if(listed.begin(), listed.end(), [&](const settings_map& entry) {
        return entry.at(std::string{GROUP} + "disk_path") == storage + "/Volumes/RenderStorage";
    });
    // The iterator is dereferenced next, so a missing volume has to stop the test here.
    ASSERT_NE(found, listed.end());
    EXPECT_EQ(found->at(std::string{GROUP} + "capacity"), "0.000 GB");
    // The oracle must foresee success too. Otherwise the walk below would take its error branch
    // and return before scanning a single sensor.
    EXPECT_FALSE(volume_oracle{tree_oracle{tree}}.volumes().error);
    // The walk starts a module and a server of its own on the same tree, so this one is released
    // first.
    module.reset();
    walk_the_whole_road(tree);
}

TEST_F(virtual_disk_variant_test, wrong_credentials_are_refused_at_the_first_request) {
    copy(small_tree());
    auto& m = start();
    auto wrong = m.block("redfish_check");
    wrong.set_secret(keys::password, "wrong");
    EXPECT_FALSE(m.check(wrong).at("success").get<bool>());
    EXPECT_EQ(m.requested(), (strings{"/redfish"}));

    const auto metascan = m.metascan(wrong);
    EXPECT_EQ(metascan.at("response_code"), 5);
    EXPECT_THAT(transport_of(metascan), StartsWith("#:libresthelper.error.authentication_failed["));
    // The first progress value is sent although the first request is refused; no further step is
    // reported after it.
    EXPECT_EQ(progress_of(m.last), (std::vector<int>{33}));
    EXPECT_EQ(m.requested(), (strings{"/redfish"}));
    EXPECT_EQ(m.server->requests().at(0).status, 401);
    EXPECT_TRUE(m.server->requests().at(0).credentials_sent);

    // The same module succeeds with the right password straight after the refusal, so a failed
    // login must leave nothing behind. The entries also supply valid settings, which leaves the
    // password as the sensor's one fault.
    const auto found = entries();
    ASSERT_EQ(found.size(), 2U);
    auto sensor = m.sensor_block(found[0]);
    sensor.set_secret(keys::password, "wrong");
    m.create(1, sensor);
    // Two rounds show that a refused login is not remembered as done: the second scan starts at
    // /redfish again and does not skip the entry points as it would after a success.
    for (int round = 0; round < 2; ++round) {
        const auto result = m.scan(1);
        EXPECT_EQ(result.at("response_code"), 3);
        EXPECT_THAT(transport_of(result), StartsWith("#:libresthelper.error.authentication_failed["));
        EXPECT_EQ(m.requested(), (strings{"/redfish"}));
    }
    // The password never reaches a log line.
    for (const auto& line : log_lines(m.last, "sensor")) {
        EXPECT_EQ(line.find("wrong"), std::string::npos) << line;
    }
}

TEST_F(virtual_disk_variant_test, a_drive_gone_counts_offline_and_a_volume_gone_fails_the_scan) {
    copy(small_tree());
    auto& m = start();
    const auto found = entries();
    ASSERT_EQ(found.size(), 2U);
    m.create(1, m.sensor_block(found[1]));
    EXPECT_EQ(m.scan(1).at("message"), untranslated("#:error.drive_failed[Bay 3,EXD0000104,Warning]"));

    // The volume still links this drive, but the server no longer finds it. The drive moves from
    // warning to offline, so channel 3 falls from 1 to 0 and channel 5 rises from 0 to 1, while
    // the scan itself still succeeds.
    fs::remove_all(tree / "Systems/1/Storage/1/Drives/3");
    auto result = m.scan(1);
    EXPECT_EQ(result.at("response_code"), 0);
    EXPECT_EQ(values_of(result), (values{{0, 1}, {1, 1920394248192}, {2, 0}, {3, 0}, {4, 2}, {5, 1}}));
    const auto not_found = mm::libresthelper::i18n_strings::libresthelper_error_not_found();
    // The failed request takes the place of the drive message, as nothing is known any more about
    // the drive's bay or serial number.
    EXPECT_EQ(result.at("message"), untranslated(not_found.transport_form));
    EXPECT_THAT(log_lines(m.last, "sensor"), ::testing::Contains("Request failed: " + not_found.english_text));
    // The system, the volume and three drives, the missing one included: 1 + 1 + 3 = 5. The entry
    // points were read in the first scan.
    EXPECT_EQ(m.requested().size(), 5U);

    // An answer that is no JSON is no failed request: it ends the scan, after every drive was asked for.
    m.server->set_fault("/redfish/v1/Systems/1/Storage/1/Drives/2",
                        {.content_type = "text/html", .body = "<html>maintenance</html>"});
    result = m.scan(1);
    EXPECT_EQ(result.at("response_code"), 3);
    EXPECT_THAT(transport_of(result), StartsWith("#:libjsonparser.error.invalid_content_type"));
    // Drive 2 gave the bad answer, yet drive 4 was still asked for, which shows that the error is
    // raised after the loop over the drives.
    EXPECT_EQ(m.requested().back(), "/redfish/v1/Systems/1/Storage/1/Drives/4");
    // The fault has to go, so that the next failure can come from the missing volume alone.
    m.server->clear_faults();

    fs::remove_all(tree / "Systems/1/Storage/1/Volumes/2");
    result = m.scan(1);
    EXPECT_EQ(result.at("response_code"), 3);
    EXPECT_EQ(transport_of(result), not_found.transport_form);
    // The scan ends at the volume; no drive is asked for after it.
    EXPECT_EQ(m.requested(), (strings{"/redfish/v1/Systems/1", "/redfish/v1/Systems/1/Storage/1/Volumes/2"}));
}

TEST_F(virtual_disk_variant_test, missing_services_and_empty_collections) {
    // One way to thin out the tree: the resource to edit, the edit, and what the meta-scan must
    // then report. An empty resource stands for the service root.
    struct shape_case {
        std::string name;
        std::string resource;
        std::function<void(json&)> change;
        std::string error;  // the transport form of the meta-scan's error, or empty
        std::size_t requests;
    };
    // Each case cuts the walk one level deeper. /redfish and the root make 2 requests, and
    // Systems, the system, its Storage, the storage and its Volumes add one each up to 7. Missing
    // or empty Systems is an error; anything missing below a system just gives an empty,
    // successful list.
    const std::vector<shape_case> cases{
        {"no Systems", "", [](json& root) { root.erase("Systems"); },
         mm::redfish::i18n_strings::error_service_not_found_in("Systems", "Redfish root service").transport_form, 2},
        {"empty Systems", "Systems", [](json& systems) { systems["Members"] = json::array(); },
         mm::redfish::i18n_strings::error_no_systems_found().transport_form, 3},
        {"system without Storage", "Systems/1", [](json& system) { system.erase("Storage"); }, "", 4},
        {"empty Storage collection", "Systems/1/Storage", [](json& storage) { storage["Members"] = json::array(); }, "",
         5},
        {"storage without Volumes", "Systems/1/Storage/1", [](json& storage) { storage.erase("Volumes"); }, "", 6},
        {"empty Volumes collection", "Systems/1/Storage/1/Volumes",
         [](json& volumes) { volumes["Members"] = json::array(); }, "", 7},
        {"Systems not JSON", "", [](json&) {}, "#:libjsonparser.error.parse", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        copy(small_tree());
        edit(c.resource, c.change);
        auto& m = start();
        // This case leaves the tree alone and spoils the server's answer, so the fault can be set
        // only once start() has made the server. The case is recognised by its name here and
        // below; renaming it means changing all three places.
        if (c.name == "Systems not JSON") {
            m.server->set_fault("/redfish/v1/Systems", {.body = "{\"Members\": ["});
        }
        const auto result = m.metascan();
        EXPECT_EQ(m.requested().size(), c.requests);
        EXPECT_TRUE(result.at("entries").empty());
        if (c.error.empty()) {
            EXPECT_EQ(result.at("response_code"), 0);
        } else {
            EXPECT_EQ(result.at("response_code"), 5);
            EXPECT_THAT(transport_of(result), StartsWith(c.error));
        }
        const auto expected = volume_oracle{tree_oracle{tree}}.volumes();
        // The oracle reads the intact files and knows nothing of the fault, so its requests and
        // lines do not apply to that case.
        if (c.name != "Systems not JSON") {
            EXPECT_EQ(log_lines(m.last, "runtime", 6), expected.lines);
            EXPECT_EQ(m.requested(), expected.requests);
        }
    }
}

TEST_F(virtual_disk_variant_test, unknown_health_texts_count_as_offline) {
    copy(small_tree());
    // Three different causes: a volume status with an unknown text, a drive with an unknown
    // health, and a drive whose state is Absent. The first gives status 3, and the other two both
    // count as offline, hence {4, 0} and {5, 2}.
    edit("Systems/1/Storage/1/Volumes/1", [](json& volume) { volume["Status"]["HealthRollup"] = "Fine"; });
    edit("Systems/1/Storage/1/Drives/1", [](json& drive) { drive["Status"]["Health"] = "Degraded"; });
    edit("Systems/1/Storage/1/Drives/0", [](json& drive) { drive["Status"]["State"] = "Absent"; });
    auto& m = start();
    const auto found = entries();
    ASSERT_EQ(found.size(), 2U);
    m.create(1, m.sensor_block(found[0]));
    const auto result = m.scan(1);
    EXPECT_EQ(values_of(result), (values{{0, 3}, {1, 960197124096}, {2, 0}, {3, 0}, {4, 0}, {5, 2}}));
    EXPECT_EQ(result.at("message"), untranslated("#:error.drive_failed[Bay 0,EXD0000101,Offline / Absent] "
                                                 "#:error.drive_failed[Bay 1,EXD0000102,Offline / Absent]"));
    // Two error lines for three edits: an absent state is a known value and logs nothing here. The
    // volume's line comes first because the volume is read before its drives.
    const auto errors = log_lines(m.last, "sensor", 3);
    ASSERT_EQ(errors.size(), 2U);
    EXPECT_THAT(errors[0], StartsWith("The queried field \"Status.HealthRollup\" has an unknown value: "));
    EXPECT_THAT(errors[1], StartsWith("The queried field \"Status.Health\" has an unknown value: "));
    EXPECT_EQ(volume_oracle{tree_oracle{tree}}.sensor_scan(found[0]).values, values_of(result));
}

TEST_F(virtual_disk_variant_test, a_changed_uuid_fails_every_scan_until_the_sensor_is_added_anew) {
    copy(small_tree());
    auto& m = start();
    const auto found = entries();
    ASSERT_EQ(found.size(), 2U);
    m.create(1, m.sensor_block(found[0]));
    EXPECT_EQ(m.scan(1).at("response_code"), 0);

    // The sensor keeps the UUID from its entry and compares it with the system's at each scan. The
    // edit makes the two differ while everything else on the tree stays valid.
    edit("Systems/1", [](json& system) { system["UUID"] = "00000000-0000-4000-8000-000000000001"; });
    for (int round = 0; round < 2; ++round) {
        const auto result = m.scan(1);
        EXPECT_EQ(result.at("response_code"), 3);
        EXPECT_EQ(transport_of(result),
                  mm::redfish::i18n_strings::error_uuid_changed("3b9c7e10-5d2a-4f61-9e83-2a4b6c8d0e1f",
                                                                "00000000-0000-4000-8000-000000000001")
                      .transport_form);
        // The system is read first and its UUID settles the matter, so neither the volume nor a
        // drive is requested.
        EXPECT_EQ(m.requested(), (strings{"/redfish/v1/Systems/1"}));
    }
    m.destroy(1);
    // A new meta-scan is needed, not just a new sensor: the old settings still hold the former
    // UUID and would fail again.
    const auto renewed = entries();
    m.create(1, m.sensor_block(renewed[0]));
    EXPECT_EQ(m.scan(1).at("response_code"), 0);
}

TEST_F(virtual_disk_variant_test, a_storage_collection_of_the_service_root_is_listed_again_under_the_root) {
    copy(small_tree());
    edit("", [](json& root) { root["Storage"] = {{"@odata.id", "/redfish/v1/Systems/1/Storage"}}; });
    auto& m = start();
    const auto found = entries();
    // The two volumes are listed twice: entries 0 and 1 under the system, then 2 and 3 under the
    // service root.
    ASSERT_EQ(found.size(), 4U);
    const auto expected = volume_oracle{tree_oracle{tree}}.volumes();
    EXPECT_EQ(m.requested(), expected.requests);
    // The collection was read for the system already: the root's pass asks for nothing more.
    EXPECT_EQ(m.requested().size(), 9U);
    // For an entry of the root, the root itself stands in for the system: path, UUID and name come
    // from it, while the disk path is the same as in the system's entry.
    EXPECT_EQ(found[2].at(std::string{GROUP} + "system_path"), "/redfish/v1/");
    EXPECT_EQ(found[2].at(std::string{GROUP} + "system_uuid"), "6f1e2d3c-4b5a-4978-8a1b-0c2d3e4f5a60");
    EXPECT_EQ(found[2].at(std::string{GROUP} + "system_name"), "Example Redfish Service (Example Storage Controller)");
    EXPECT_EQ(found[2].at(std::string{GROUP} + "disk_path"), found[0].at(std::string{GROUP} + "disk_path"));

    const volume_oracle oracle{tree_oracle{tree}};
    // A sensor from such an entry must work too, with its UUID compared against that of the
    // service root.
    scan_twice_and_compare(m, oracle, found[2], 3);
}

}  // namespace
