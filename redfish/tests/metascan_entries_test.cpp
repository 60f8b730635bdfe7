/*
 * Checks that metascan_entries puts entries into a meta-scan result and charges the client's
 * budget for them. system_of builds a group, cost_of works out with entry_cost what it should
 * cost, and add hands a copy to the entries under test. The tests then compare the client's
 * kept_bytes with the growth of the serialized message, and the cost with the growth of the heap.
 * Entries and documents draw on the same budget, so the tests that measure growth take their
 * starting values after the client is built and before they add anything.
 */
#include "../src/metascan_entries.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <libzorihelper/meta_scan_result.hpp>
#include <redfish/call_limits.hpp>
#include <redfish/exceptions.hpp>
#include <redfish/redfish_rest_client.hpp>
#include <redfish/settings/metascan_sections.hpp>
#include <test_peers/heap_usage.hpp>

#include "support/fake_transport.hpp"
#include "support/recording_log.hpp"

namespace {

namespace mm = tarvolin::monitoring_modules;
namespace rf = mm::redfish;
using rf::settings::system_health_metascan_group;
using rf::settings::system_health_metascan_section;
using mm::test_peers::heap_in_use;

// Texts as servers send them, each filling every field of a system's entry.
struct text_case {
    std::string name, text;
};

const std::vector<text_case>& texts() {
    // Built once and shared by reference. The space after \x1f ends that escape, because the e of
    // "end" is a hex digit and would be read as part of it. The UTF-8 text has 11 characters in 17
    // bytes, since its three non-ASCII characters take 2, 3 and 4.
    static const std::vector<text_case> cases{
        {"short", "n/a"},
        {"long", std::string(100, 'x')},
        {"quotes and backslashes", "\"Rack\\1\" \\\\ \"A\""},
        {"controls", "\x01\x02\n\t\x1f end"},
        {"UTF-8", "S\xC3\xA9rveur \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"20,000 escaped controls", std::string(20000, '\x01')},
    };
    return cases;
}

// Only the path depends on number; the six other fields carry the text, so the case of 20,000
// controls puts 120,000 of them into the settings of one entry.
system_health_metascan_group system_of(const std::string& text, std::size_t number = 1) {
    system_health_metascan_group group;
    group.path = "/redfish/v1/Systems/" + std::to_string(number);
    group.uuid = text;
    group.name = text;
    group.model = text;
    group.manufacturer = text;
    group.serialnumber = text;
    group.assettag = text;
    return group;
}

// Follows the way add() below makes an entry: the same five display pieces, the same section name,
// then the fields that visit reports. If the two drift apart, the exact comparisons of kept_bytes
// fail.
rf::entry_cost cost_of(const system_health_metascan_group& group) {
    rf::entry_cost cost{{"System Health: ", group.name, " (", group.assettag, ")"},
                        system_health_metascan_section::SECTION_NAME, system_health_metascan_group::GROUP_NAME};
    group.visit([&cost](std::string_view field, const std::string& value) { cost.add_setting(field, value); });
    return cost;
}

class metascan_entries_test : public ::testing::Test {
protected:
    metascan_entries_test()
        : transport{std::make_shared<rf::testing::fake_transport>()},
          log{std::make_shared<rf::testing::recording_log>()} {
        transport->json("/redfish/v1/", R"({"Systems": {"@odata.id": "/redfish/v1/Systems"}})");
        // A new client does not read this collection; the budget test asks for it later as one
        // more document.
        transport->json("/redfish/v1/Systems", R"({"Members": []})");
    }

    // Clients share the transport and the log but count their own bytes, so a second client starts
    // with nothing but its own entry point.
    std::unique_ptr<rf::redfish_rest_client> make_client(rf::call_limits limits = {}) {
        return std::make_unique<rf::redfish_rest_client>(transport, log, limits);
    }

    // What a new client keeps: the entry point and the service root.
    std::size_t entry_point_bytes() { return make_client()->kept_bytes(); }

    // The group comes by value, so the caller's group stays whole and can be added again; what
    // moves on is the copy.
    static void add(rf::metascan_entries& entries, system_health_metascan_group group) {
        const auto& shown = group.assettag;
        entries.add({"System Health: ", group.name, " (", shown, ")"}, std::move(group),
                    system_health_metascan_section::SECTION_NAME);
    }

    mm::libzorihelper::responses::meta_scan_result result{3, 99};
    std::shared_ptr<rf::testing::fake_transport> transport;
    std::shared_ptr<rf::testing::recording_log> log;
};

// The count is exact for what the message is: a text is counted as it is written, an escaped
// control six times, a character beyond ASCII by its bytes.
TEST_F(metascan_entries_test, an_entry_counts_what_it_adds_to_the_message_and_what_it_holds) {
    for (const auto& c : texts()) {
        SCOPED_TRACE(c.name);
        // A result of its own for each text, so that number 1 really is the first entry and the
        // comma rule below holds.
        mm::libzorihelper::responses::meta_scan_result fresh{3, 99};
        const auto client = make_client();
        rf::metascan_entries entries{fresh, *client};
        for (std::size_t number = 1; number <= 2; ++number) {
            const auto group = system_of(c.text, number);
            const auto cost = cost_of(group);
            const auto kept = client->kept_bytes();
            const auto written = fresh.serialize().size();
            add(entries, group);
            // The budget counts a comma for the first entry too. If message() is 500, both adds
            // charge held() + 500, while the written message grows by 499 and then by 500.
            EXPECT_EQ(client->kept_bytes() - kept, cost.held() + cost.message());
            // The first entry has no comma before it.
            EXPECT_EQ(fresh.serialize().size() - written, cost.message() - (number == 1 ? 1 : 0));
        }
    }
}

// What the entries hold, counted as a parsed document is: never less than malloc's own count, and
// not much more.
TEST_F(metascan_entries_test, what_an_entry_holds_is_counted_as_malloc_counts_it) {
    // The readings below are dereferenced without a check, so this skip has to come first.
    if (!heap_in_use()) {
        GTEST_SKIP() << "the sanitizers' allocator is not seen by mallinfo2";
    }
    for (const auto& c : texts()) {
        SCOPED_TRACE(c.name);
        // Enough that the list of entries has grown many times, within the budget.
        const std::size_t entry_count = c.text.size() > 1000 ? 50 : 1000;
        const auto client = make_client();
        const auto group = system_of(c.text);
        const auto cost = cost_of(group);
        auto held = std::make_unique<mm::libzorihelper::responses::meta_scan_result>(3, 99);
        rf::metascan_entries entries{*held, *client};
        // Read once the client, the result and the entries exist, so that the difference is what
        // the added entries take.
        const auto before = *heap_in_use();
        for (std::size_t i = 0; i < entry_count; ++i) {
            add(entries, group);
        }
        const auto taken = *heap_in_use() - before;
        // Both bounds together: if the entries are counted as 1,000,000 bytes, the heap must have
        // grown by 800,000 to 1,000,000.
        EXPECT_GE(entry_count * cost.held(), taken);
        EXPECT_LE(entry_count * cost.held(), taken + taken / 4);
    }
}

TEST_F(metascan_entries_test, entries_and_documents_share_the_budget_and_an_entry_past_it_is_refused_whole) {
    const auto group = system_of(std::string(5000, 'x'));
    const auto cost = cost_of(group);
    // Room for the entry point and exactly one entry, measured and not written as a number, so a
    // change in either cost moves the budget along.
    const auto budget = entry_point_bytes() + cost.held() + cost.message();
    const auto client = make_client({.document_bytes = budget});
    rf::metascan_entries entries{result, *client};

    // An entry that fills the budget exactly is taken.
    add(entries, group);
    EXPECT_EQ(client->kept_bytes(), budget);
    ASSERT_EQ(result.entries().size(), 1U);

    // The next is refused before its texts move or are copied, naming the budget.
    auto refused = system_of("y");
    try {
        // Calls the entries directly, because the fixture's add() would pass a copy and hide
        // whether the caller's texts were touched.
        entries.add({"System Health: ", refused.name}, std::move(refused), system_health_metascan_section::SECTION_NAME);
        ADD_FAILURE() << "no error";
    } catch (const rf::exceptions::memory_limit_exceeded& error) {
        EXPECT_EQ(error.i18n_what().transport_form, "#:error.memory_limit_exceeded[" + std::to_string(budget) + "]");
    }
    EXPECT_EQ(refused.name, "y");
    EXPECT_EQ(result.entries().size(), 1U);
    // The refused entry left no part of its cost behind.
    EXPECT_EQ(client->kept_bytes(), budget);

    // A document no longer fits either; a new call starts with the whole budget.
    EXPECT_THROW(client->get_resource_entry(std::string{"/redfish/v1/Systems"}), rf::exceptions::memory_limit_exceeded);
    // Clearing the cache gives back the documents' share alone; the entry is still in the result
    // and stays counted until a new call starts.
    client->clear_cache();
    EXPECT_EQ(client->kept_bytes(), cost.held() + cost.message());
    client->start_call();
    EXPECT_EQ(client->kept_bytes(), 0U);
    client->get_resource_entry(std::string{"/redfish/v1/Systems"});
}

// A group given by name stays as it was: its texts are those its other entries share.
TEST_F(metascan_entries_test, a_group_given_by_name_is_copied_and_one_given_to_keep_moves_in) {
    const auto client = make_client();
    rf::metascan_entries entries{result, *client};
    auto shared = system_of(std::string(100, 's'));
    entries.add({"System Health: ", shared.name}, shared, system_health_metascan_section::SECTION_NAME);
    EXPECT_EQ(shared.name, std::string(100, 's'));
    // The same name serves the display and moves away with the group; the display checked below
    // must still carry it in full.
    entries.add({"System Health: ", shared.name}, std::move(shared), system_health_metascan_section::SECTION_NAME);
    ASSERT_EQ(result.entries().size(), 2U);
    EXPECT_EQ(result.entries()[0].settings, result.entries()[1].settings);
    EXPECT_EQ(result.entries()[1].display.english_text, "System Health: " + std::string(100, 's'));
    EXPECT_EQ(result.entries()[1].settings.at("system_health_metascan_section.system_health_metascan_group.name"),
              std::string(100, 's'));
}

TEST_F(metascan_entries_test, the_entry_limit_is_met_before_the_budget) {
    const auto group = system_of("s");
    const auto client = make_client();
    rf::metascan_entries entries{result, *client};
    for (std::size_t i = 0; i < rf::MAX_METASCAN_ENTRIES; ++i) {
        add(entries, group);
    }
    // This client's budget is already used up by its entry point, so an entry would break both
    // limits at once.
    const auto full = make_client({.document_bytes = entry_point_bytes()});
    // New entries over the full result: the limit goes by what the result holds, not by what this
    // object has added.
    rf::metascan_entries past_both{result, *full};
    try {
        add(past_both, group);
        ADD_FAILURE() << "no error";
    } catch (const rf::exceptions::entry_limit_exceeded& error) {
        EXPECT_EQ(error.i18n_what().transport_form,
                  "#:error.entry_limit_exceeded[" + std::to_string(rf::MAX_METASCAN_ENTRIES) + "]");
    }
    EXPECT_EQ(result.entries().size(), rf::MAX_METASCAN_ENTRIES);
}

}  // namespace
