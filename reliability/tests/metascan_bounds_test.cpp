// What a meta-scan's entries hold and the result they make, through the nine exports: the
// results of real trees stay far inside the call's budget, and servers whose strings would fill
// the entries (and the result) meet it, in bounded memory and CPU time, with the budget's text.
#include <reliability/measured_call.hpp>
#include <reliability/module_under_test.hpp>
#include <reliability/process_usage.hpp>
#include <reliability/tree_copy.hpp>

#include "../../redfish/src/metascan_entries.hpp"

#include <libi18n/i18n_string.hpp>
#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/json_document.hpp>
#include <redfish/call_limits.hpp>
#include <redfish/i18n_strings.hpp>
#include <redfish/settings/metascan_sections.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::monitoring_modules::reliability {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr std::size_t MiB = std::size_t{1} << 20;

// What the module's budget counts for the entries of a result it sent, whose settings are keyed
// "<section>.<group>.<field>".
std::size_t entries_cost(const json& result) {
    std::size_t cost = 0;
    for (const auto& entry : result.at("entries")) {
        const auto& settings = entry.at("settings");
        if (settings.empty()) {
            ADD_FAILURE() << "an entry without settings";
            continue;
        }
        const std::string first_key = settings.begin().key();
        const auto section_end = first_key.find('.');
        const auto group_end = first_key.find('.', section_end + 1);
        redfish::entry_cost entry_cost{
            {entry.at("display").at("text").get_ref<const std::string&>()},
            std::string_view(first_key).substr(0, section_end),
            std::string_view(first_key).substr(section_end + 1, group_end - section_end - 1)};
        for (const auto& [key, value] : settings.items()) {
            EXPECT_EQ(key.substr(0, group_end + 1), first_key.substr(0, group_end + 1));
            entry_cost.add_setting(std::string_view(key).substr(group_end + 1), value.get_ref<const std::string&>());
        }
        cost += entry_cost.held() + entry_cost.message();
    }
    return cost;
}

// The meta-scan with the largest result over every tree and kind, a hundred times inside the
// budget together with what its entries count there.
TEST(real_trees, every_metascan_result_stays_a_hundred_times_inside_the_budget) {
    const auto trees = mockup_trees();
    ASSERT_FALSE(trees.empty()) << "no mockup trees in " << MODULE_MOCKUP_DIR;
    std::size_t largest_bytes = 0;
    std::size_t largest_cost = 0;
    std::string largest;
    for (const auto& tree : trees) {
        module_under_test module(tree);
        for (const auto f : families) {
            const auto name =
                tree.parent_path().filename().string() + "/" + tree.filename().string() + " " + metascan_kind(f);
            SCOPED_TRACE(name);
            const auto record = module.metascan(f);
            ASSERT_EQ(record.returned, 0);
            for (const auto& message : record.messages) {
                if (message.type() != "meta_scan_result") {
                    continue;
                }
                const auto cost = entries_cost(message.json);
                if (message.raw.size() > largest_bytes) {
                    largest_bytes = message.raw.size();
                    largest_cost = cost;
                    largest = name;
                }
                EXPECT_LE(100 * (message.raw.size() + cost), redfish::MAX_CALL_DOCUMENT_BYTES);
            }
        }
    }
    std::printf("largest meta-scan result: %zu bytes, its entries counting %zu bytes (%s); the budget %zu times that\n",
                largest_bytes, largest_cost, largest.c_str(),
                redfish::MAX_CALL_DOCUMENT_BYTES / std::max<std::size_t>(largest_cost, 1));
}

// Hostile servers, each call in a child process and measured there. The servers are those of the
// issue: systems (or supplies, or volumes) whose strings are a few MiB each, every document well
// within the limit of one, all of them within the budget, written plainly or as \u0001 escapes,
// which hold a sixth of their text in memory and take six bytes each in a message again.

// The documents the call may keep with its entries, and what is left for the transport, the log
// lines and the one document being read.
constexpr std::size_t peak_bound = redfish::MAX_CALL_DOCUMENT_BYTES + 160 * MiB;
// Some ten times what the slowest case takes here: 2 s, 14 s in an unoptimised build.
const std::chrono::milliseconds metascan_cpu_bound = cpu_bound(std::chrono::seconds(40), std::chrono::seconds(200));

std::string budget_text() {
    return redfish::i18n_strings::error_memory_limit_exceeded(std::to_string(redfish::MAX_CALL_DOCUMENT_BYTES))
        .english_text;
}

void report(const std::string& what, const measured_call& outcome) {
    const auto text = outcome.result.is_object() ? outcome.result.at("message").at("text").get<std::string>() : "";
    std::printf("%s: %lld ms CPU, peak resident growth %zu MiB, result %zu bytes, largest message %zu bytes: %s\n",
                what.c_str(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(outcome.cpu).count()),
                outcome.peak_bytes.value_or(0) >> 20, outcome.result_bytes, outcome.largest_message,
                text.substr(0, 120).c_str());
}

// Within the budget's peak and CPU time; every message below the budget.
void expect_bounded(const measured_call& outcome) {
    EXPECT_TRUE(outcome.completed) << "the call did not end normally";
    if (outcome.peak_bytes) {
        EXPECT_LT(*outcome.peak_bytes, peak_bound);
    }
    EXPECT_LT(outcome.cpu, metascan_cpu_bound);
    EXPECT_LT(outcome.largest_message, redfish::MAX_CALL_DOCUMENT_BYTES);
}

void expect_budget_met(const measured_call& outcome) {
    EXPECT_EQ(outcome.returned, 0);
    ASSERT_TRUE(outcome.result.is_object()) << "no result small enough to keep: " << outcome.result_bytes << " bytes";
    EXPECT_EQ(outcome.result.at("response_code"), 5);
    EXPECT_EQ(outcome.result.at("message").at("text"), budget_text());
    EXPECT_TRUE(outcome.result.at("entries").empty());
}

// A server's string of `text_bytes` bytes in the body: letters, or \u0001 escapes.
std::string server_string(std::size_t text_bytes, bool escaped, char letter) {
    return escaped ? std::string(text_bytes / 6, '\x01') : std::string(text_bytes, letter);
}

// Strings of 4 MiB and a fifth of a MiB more for each further one: 4 to 5 MiB.
std::string nth_string(std::size_t n, bool escaped) {
    return server_string(4 * MiB + n * MiB / 5, escaped, static_cast<char>('a' + n));
}

// Writes the document once and links the other resources to the same file, so that many large
// resources cost the disk one.
void write_shared(const tree_copy& tree, const std::vector<std::string>& resources, const json& document) {
    const auto first = tree.file_of(resources.front());
    fs::create_directories(first.parent_path());
    std::ofstream(first, std::ios::binary | std::ios::trunc) << document.dump();
    ASSERT_LT(fs::file_size(first), 32 * MiB) << "a body above the limit would be refused as it comes";
    ASSERT_TRUE(libjsonparser::read_json_document(document.dump()).size < libjsonparser::max_parsed_size)
        << "every document must be within the limit of one";
    for (std::size_t i = 1; i < resources.size(); ++i) {
        const auto file = tree.file_of(resources[i]);
        fs::create_directories(file.parent_path());
        fs::remove(file);
        fs::create_hard_link(first, file);
    }
}

json link(const std::string& path) {
    return json{{"@odata.id", path}};
}

// The paths "<prefix>1" to "<prefix><count>", and a collection of links to them.
std::vector<std::string> numbered(const std::string& prefix, std::size_t count) {
    std::vector<std::string> paths;
    for (std::size_t n = 1; n <= count; ++n) {
        paths.push_back(prefix + std::to_string(n));
    }
    return paths;
}

json collection_of(const std::vector<std::string>& paths) {
    json members = json::array();
    for (const auto& path : paths) {
        members.push_back(link(path));
    }
    return json{{"Members", members}};
}

// A system whose six strings of 4 to 5 MiB (27 MiB together) the system health meta-scan copies.
json large_system(bool escaped) {
    json system{{"Id", "1"}};
    const char* fields[] = {"Name", "Model", "Manufacturer", "SerialNumber", "AssetTag", "UUID"};
    for (std::size_t n = 0; n < std::size(fields); ++n) {
        system[fields[n]] = nth_string(n, escaped);
    }
    return system;
}

void write_large_systems(const tree_copy& tree, const std::vector<std::string>& members, bool escaped) {
    tree.write("/redfish/v1/Systems", collection_of(members));
    std::vector<std::string> distinct = members;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    write_shared(tree, distinct, large_system(escaped));
}

// Chassis, each with a Power resource of one enabled supply whose five strings the power supply
// meta-scan copies.
void write_large_supplies(const tree_copy& tree, std::size_t chassis_count, bool escaped) {
    const auto chassis = numbered("/redfish/v1/Chassis/", chassis_count);
    tree.write("/redfish/v1/Chassis", collection_of(chassis));
    std::vector<std::string> powers;
    for (const auto& path : chassis) {
        powers.push_back(path + "/Power");
        tree.write(path, json{{"Power", link(powers.back())}});
    }
    json supply{{"Status", {{"State", "Enabled"}}}};
    const char* fields[] = {"MemberId", "Name", "Model", "Manufacturer", "SerialNumber"};
    for (std::size_t n = 0; n < std::size(fields); ++n) {
        supply[fields[n]] = nth_string(n, escaped);
    }
    write_shared(tree, powers, json{{"@odata.id", "/redfish/v1/Chassis/1/Power"}, {"PowerSupplies", {supply}}});
}

// Systems whose name and UUID, with the name of their storage and the name and RAID type of its
// one volume, the virtual disk meta-scan copies into each volume's entry (the label of system and
// storage, and the volume's name, three times).
void write_large_volumes(const tree_copy& tree, std::size_t system_count, bool escaped) {
    const auto systems = numbered("/redfish/v1/Systems/", system_count);
    tree.write("/redfish/v1/Systems", collection_of(systems));
    const std::string storage = "/redfish/v1/Systems/1/Storage";
    write_shared(tree, systems,
                 json{{"Name", nth_string(0, escaped)}, {"UUID", nth_string(1, escaped)}, {"Storage", link(storage)}});
    tree.write(storage, collection_of({storage + "/1"}));
    write_shared(tree, {storage + "/1"},
                 json{{"Name", nth_string(2, escaped)}, {"Volumes", link(storage + "/1/Volumes")}});
    tree.write(storage + "/1/Volumes", collection_of({storage + "/1/Volumes/1"}));
    write_shared(tree, {storage + "/1/Volumes/1"},
                 json{{"Id", "1"}, {"Name", nth_string(3, escaped)}, {"RAIDType", nth_string(4, escaped)}});
}

struct hostile_case {
    std::string name;
    family kind;
    std::function<void(const tree_copy&)> write;
};

std::vector<hostile_case> hostile_cases() {
    return {
        {"system health meta-scan, 16 systems of 27 MiB", family::system_health,
         [](const tree_copy& t) {
             write_large_systems(t, numbered("/redfish/v1/Systems/", 16), false);
         }},
        {"system health meta-scan, 20 systems of 27 MiB of \\u0001", family::system_health,
         [](const tree_copy& t) {
             write_large_systems(t, numbered("/redfish/v1/Systems/", 20), true);
         }},
        {"power supply meta-scan, 16 supplies of 22 MiB", family::power_supply,
         [](const tree_copy& t) {
             write_large_supplies(t, 16, false);
         }},
        {"power supply meta-scan, 20 supplies of 22 MiB of \\u0001", family::power_supply,
         [](const tree_copy& t) {
             write_large_supplies(t, 20, true);
         }},
        {"virtual disk meta-scan, 16 systems of 22 MiB", family::virtual_disk,
         [](const tree_copy& t) {
             write_large_volumes(t, 16, false);
         }},
        {"virtual disk meta-scan, 20 systems of 22 MiB of \\u0001", family::virtual_disk,
         [](const tree_copy& t) {
             write_large_volumes(t, 20, true);
         }},
    };
}

void expect_each_to_end_at_the_budget(family kind) {
    if (sanitized_build()) {
        GTEST_SKIP() << "the budget takes half a gigabyte, measured only outside the sanitizers";
    }
    for (const auto& c : hostile_cases()) {
        if (c.kind != kind) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const tree_copy tree(small_tree());
        c.write(tree);
        module_under_test module(tree.path());
        const auto outcome = measure_in_child(module, [&c](auto& m) { return m.metascan(c.kind); });
        report(c.name, outcome);
        expect_budget_met(outcome);
        expect_bounded(outcome);
    }
}

TEST(hostile_servers, system_strings_that_would_fill_the_entries_end_the_system_health_metascan_at_the_budget) {
    expect_each_to_end_at_the_budget(family::system_health);
}

TEST(hostile_servers, supply_strings_that_would_fill_the_entries_end_the_power_supply_metascan_at_the_budget) {
    expect_each_to_end_at_the_budget(family::power_supply);
}

TEST(hostile_servers, volume_strings_that_would_fill_the_entries_end_the_virtual_disk_metascan_at_the_budget) {
    expect_each_to_end_at_the_budget(family::virtual_disk);
}

// A result as large as the budget allows is sent whole, written without growing: four entries of
// one system named four times, 45 MB each. The call holds what its budget counts (the system, its
// entries and their message), and no more than the other calls beside it.
TEST(hostile_servers, a_result_within_the_budget_is_sent_whole_within_what_the_budget_counts) {
    if (sanitized_build()) {
        GTEST_SKIP() << "the result takes a fifth of a gigabyte, measured only outside the sanitizers";
    }
    constexpr std::size_t entries = 4;
    const tree_copy tree(small_tree());
    write_large_systems(tree, std::vector<std::string>(entries, "/redfish/v1/Systems/1"), false);
    const auto system = large_system(false);
    redfish::settings::system_health_metascan_group group;
    group.path = "/redfish/v1/Systems/1";
    group.uuid = system.at("UUID");
    group.name = system.at("Name");
    group.model = system.at("Model");
    group.manufacturer = system.at("Manufacturer");
    group.serialnumber = system.at("SerialNumber");
    group.assettag = system.at("AssetTag");
    redfish::entry_cost cost{{"System Health: ", group.name, " (", group.assettag, ")"},
                             redfish::settings::system_health_metascan_section::SECTION_NAME,
                             group.GROUP_NAME};
    group.visit([&cost](std::string_view field, const std::string& value) { cost.add_setting(field, value); });
    const auto counted =
        libjsonparser::read_json_document(system.dump()).size + entries * (cost.held() + cost.message());
    ASSERT_LT(counted, redfish::MAX_CALL_DOCUMENT_BYTES);

    module_under_test module(tree.path());
    const auto outcome = measure_in_child(module, [](auto& m) { return m.metascan(family::system_health); });
    report("system health meta-scan, one system of 27 MiB named 4 times", outcome);
    EXPECT_EQ(outcome.returned, 0);
    EXPECT_EQ(outcome.response_code, 0);
    EXPECT_GT(outcome.result_bytes, entries * 40 * MiB) << "the result was not sent whole";
    expect_bounded(outcome);
    if (outcome.peak_bytes) {
        EXPECT_LT(*outcome.peak_bytes, counted + (peak_bound - redfish::MAX_CALL_DOCUMENT_BYTES));
    }
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::reliability
