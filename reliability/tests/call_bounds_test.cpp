// The bounds of one call (a check, a meta-scan, one scan of a sensor) through the nine exports:
// real trees stay far inside them, and hostile servers that would make one call hold the machine
// meet them and get the call's error result, in bounded memory and CPU time.
#include <reliability/measured_call.hpp>
#include <reliability/module_under_test.hpp>
#include <reliability/process_usage.hpp>
#include <reliability/tree_copy.hpp>

#include <fake_redfish/request_target.hpp>
#include <fake_redfish/tree_resolver.hpp>
#include <libi18n/i18n_string.hpp>
#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/json_document.hpp>
#include <libjsonparser/parser_factories.hpp>
#include <redfish/call_limits.hpp>
#include <redfish/i18n_strings.hpp>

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
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::monitoring_modules::reliability {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Our own tree and every mockup tree.
std::vector<fs::path> real_trees() {
    std::vector<fs::path> trees{small_tree()};
    const auto mockups = mockup_trees();
    trees.insert(trees.end(), mockups.begin(), mockups.end());
    return trees;
}

std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the parser gives a body; nothing where it refuses one for the memory it would hold.
std::optional<std::size_t> parsed_size_of(const std::string& body) {
    try {
        return libjsonparser::create_jsonpointer_parser(body)->parsed_size();
    } catch (const libjsonparser::exceptions::parse_error&) {
        return std::nullopt;
    }
}

std::size_t size_of_real(const std::string& body) {
    const auto size = parsed_size_of(body);
    EXPECT_TRUE(size.has_value());
    return size.value_or(0);
}

// What one call of a real tree cost.
struct call_cost {
    std::string call;
    std::size_t requests = 0;
    // The parsed sizes of the distinct resources it read: what its client kept.
    std::size_t kept_bytes = 0;
    std::size_t entries = 0;
};

// Runs every call on a tree: the check, each meta-scan, and two scans (the first builds the
// client) of a sensor for each entry of its meta-scan.
class tree_survey {
public:
    explicit tree_survey(const fs::path& tree)
        : name(tree.parent_path().filename().string() + "/" + tree.filename().string()),
          module(tree),
          resolver(tree, fake_redfish::tree_form::automatic) {}

    std::vector<call_cost> run() {
        std::vector<call_cost> costs;
        costs.push_back(cost_of("check", module.check(1)));
        int sensor_id = 10;
        for (const auto f : families) {
            const auto metascan = module.metascan(f);
            auto cost = cost_of(metascan_kind(f), metascan);
            const auto result = metascan.only("meta_scan_result");
            const auto entries = result ? result->at("entries") : json::array();
            cost.entries = entries.size();
            costs.push_back(cost);
            for (const auto& entry : entries) {
                auto block = module.block(sensor_kind(f));
                for (const auto& [key, value] : entry.at("settings").items()) {
                    block.set(key, value.get<std::string>());
                }
                EXPECT_EQ(module.create(++sensor_id, block).returned, 0);
                costs.push_back(cost_of(sensor_kind(f) + " first scan", module.scan(sensor_id)));
                costs.push_back(cost_of(sensor_kind(f) + " scan", module.scan(sensor_id)));
                EXPECT_EQ(module.destroy(sensor_id).returned, 0);
            }
        }
        return costs;
    }

    std::string name;

private:
    call_cost cost_of(std::string call, const call_record& record) {
        EXPECT_EQ(record.returned, 0) << call;
        call_cost cost{std::move(call)};
        std::set<std::string> kept;
        for (const auto& request : module.server().requests()) {
            ++cost.requests;
            const auto path = fake_redfish::normalise_path(request.path);
            if (request.status == 200 && kept.insert(path).second) {
                cost.kept_bytes += size_of_real(body_of(path));
            }
        }
        return cost;
    }

    std::string body_of(const std::string& path) const {
        if (path == "/redfish") {
            return R"({"v1":"/redfish/v1/"})";
        }
        const auto file = resolver.resolve(path);
        return file ? file_text(*file) : "{}";
    }

    module_under_test module;
    fake_redfish::tree_resolver resolver;
};

// Each limit stands at least 100 times above what the most demanding call of a real tree needs.
TEST(real_trees, every_call_stays_a_hundred_times_inside_each_bound) {
    call_cost busiest;
    call_cost largest;
    call_cost longest;
    // No call keeps a whole tree, but a hostile one could make one: the documents' budget holds it.
    std::size_t largest_tree = 0;
    std::string largest_tree_name;
    for (const auto& tree : real_trees()) {
        std::size_t tree_bytes = 0;
        for (const auto& entry : fs::recursive_directory_iterator(tree)) {
            if (entry.path().extension() == ".json") {
                tree_bytes += size_of_real(file_text(entry.path()));
            }
        }
        tree_survey survey(tree);
        if (tree_bytes > largest_tree) {
            largest_tree = tree_bytes;
            largest_tree_name = survey.name;
        }
        for (const auto& cost : survey.run()) {
            const auto named = [&](call_cost c) {
                c.call = survey.name + " " + c.call;
                return c;
            };
            if (cost.requests > busiest.requests) {
                busiest = named(cost);
            }
            if (cost.kept_bytes > largest.kept_bytes) {
                largest = named(cost);
            }
            if (cost.entries > longest.entries) {
                longest = named(cost);
            }
        }
    }
    std::printf(
        "most requests: %zu (%s)\nmost kept: %zu bytes (%s)\nmost entries: %zu (%s)\nlargest tree: %zu bytes (%s)\n",
        busiest.requests, busiest.call.c_str(), largest.kept_bytes, largest.call.c_str(), longest.entries,
        longest.call.c_str(), largest_tree, largest_tree_name.c_str());
    EXPECT_LE(100 * largest_tree, redfish::MAX_CALL_DOCUMENT_BYTES);
    EXPECT_LE(100 * busiest.requests, redfish::MAX_CALL_REQUESTS);
    EXPECT_LE(100 * largest.kept_bytes, redfish::MAX_CALL_DOCUMENT_BYTES);
    EXPECT_LE(100 * longest.entries, redfish::MAX_METASCAN_ENTRIES);
}

// Hostile servers. Each call runs in a child process, measured there (the peak resident size above
// what the child held when the call began, and the CPU time of the call); the host side keeps no
// long log line.

// Members per hostile collection: the sizes of the servers that were seen; fewer under the
// sanitizers, whose allocators make the same walk many times slower.
std::size_t hostile(std::size_t seen) {
    return sanitized_build() ? seen / 10 : seen;
}

using namespace std::chrono_literals;

// The text of a call's error: a scan's or meta-scan's message, the check's reason.
std::string error_text(const measured_call& outcome) {
    EXPECT_EQ(outcome.returned, 0);
    if (!outcome.result.is_object()) {
        ADD_FAILURE() << "no result";
        return {};
    }
    if (outcome.result.at("type") == "check_result") {
        EXPECT_FALSE(outcome.result.at("success").get<bool>());
        return outcome.reason;
    }
    EXPECT_NE(outcome.result.at("response_code"), 0) << outcome.result.dump();
    return outcome.result.at("message").at("text").get<std::string>();
}

void report(const std::string& what, const measured_call& outcome, const std::string& text) {
    std::printf("%s: %lld ms CPU (%lld ms wall), peak resident growth %zu MiB: %s\n", what.c_str(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(outcome.cpu).count()),
                static_cast<long long>(outcome.took.count()), outcome.peak_bytes.value_or(0) >> 20,
                text.substr(0, 160).c_str());
}

template <unsigned N>
std::string english(const libi18n::i18n_string<N>& entry, std::size_t limit) {
    return entry(std::to_string(limit)).english_text;
}

// Which bound a call meets first when it reads these documents in this order, one request each;
// sizes as the parser gives them, whatever it estimates, and none for a document it refuses.
enum class bound { none, document, documents, requests };

using parsed_sizes = std::vector<std::optional<std::size_t>>;

bound first_bound(const parsed_sizes& sizes) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (i == redfish::MAX_CALL_REQUESTS) {
            return bound::requests;
        }
        if (!sizes[i]) {
            return bound::document;
        }
        if (*sizes[i] > redfish::MAX_CALL_DOCUMENT_BYTES - kept) {
            return bound::documents;
        }
        kept += *sizes[i];
    }
    return bound::none;
}

std::string expected_error(bound reached, const std::string& otherwise) {
    switch (reached) {
    case bound::document:
        return libjsonparser::exceptions::parse_error("Parsed size exceeds the limit of " +
                                                      std::to_string(libjsonparser::max_parsed_size) + " bytes")
            .what();
    case bound::documents:
        return english(redfish::i18n_strings::error_memory_limit_exceeded, redfish::MAX_CALL_DOCUMENT_BYTES);
    case bound::requests:
        return english(redfish::i18n_strings::error_request_limit_exceeded, redfish::MAX_CALL_REQUESTS);
    case bound::none:
        break;
    }
    return otherwise;
}

void write_compact(const tree_copy& tree, std::string_view resource, const json& document) {
    const auto file = tree.file_of(resource);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << document.dump();
}

json link(const std::string& path) {
    return json{{"@odata.id", path}};
}

constexpr std::size_t MiB = std::size_t{1} << 20;

// The parsed sizes of what every call reads first: the entry point, the service root and the
// Systems collection.
parsed_sizes entry_sizes(const tree_copy& tree) {
    return {parsed_size_of(R"({"v1":"/redfish/v1/"})"), parsed_size_of(file_text(tree.file_of("/redfish/v1"))),
            parsed_size_of(file_text(tree.file_of("/redfish/v1/Systems")))};
}

// Within its CPU time, and within the memory given (where the call ran in a child and was
// measured).
void expect_bounded(const measured_call& outcome, std::size_t peak_bound, std::chrono::milliseconds cpu) {
    EXPECT_TRUE(outcome.completed) << "the call did not end normally";
    EXPECT_LT(outcome.cpu, cpu);
    if (outcome.peak_bytes) {
        EXPECT_LT(*outcome.peak_bytes, peak_bound);
    }
}

// Every resource of the tree (the entry point too) carries a member that holds most of what one
// document may: a call keeps up to the budget of them, and then ends. Memory is the point here,
// which is measured outside the sanitizers only; the client's own tests hold the same road to
// smaller budgets under them.
TEST(hostile_servers, a_tree_padded_everywhere_is_read_up_to_the_document_budget) {
    if (sanitized_build()) {
        GTEST_SKIP() << "the budget takes half a gigabyte, measured only outside the sanitizers";
    }
    // Empty objects hold the most per byte of text: 2.3 MB of them come near the limit, in arrays
    // whose length is a power of two, which fill the storage they grow to.
    std::string padding;
    for (int array = 0; array < 3; ++array) {
        padding += ",\"Padding" + std::to_string(array) + "\":[{}";
        for (std::size_t i = 1; i < (std::size_t{1} << 18); ++i) {
            padding += ",{}";
        }
        padding += "]";
    }
    padding += "}";
    const auto padded = [&padding](const std::string& resource) {
        return resource.substr(0, resource.rfind('}')) + padding;
    };
    const tree_copy tree(small_tree());
    for (const auto& entry : fs::recursive_directory_iterator(tree.path())) {
        if (entry.path().filename() == "index.json") {
            const auto resource = padded(file_text(entry.path()));
            std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << resource;
        }
    }
    module_under_test module(tree.path());
    module.server().set_fault("/redfish", {.body = padded(R"({"v1":"/redfish/v1/"})")});
    const auto document_bytes = parsed_size_of(padded(R"({"v1":"/redfish/v1/"})")).value_or(0);
    ASSERT_GT(document_bytes, 0U) << "a padded resource must stay within the limit of one document";
    const std::size_t documents_kept = redfish::MAX_CALL_DOCUMENT_BYTES / document_bytes;
    ASSERT_LT(documents_kept, 9U) << "the meta-scan reads 9 resources and must meet the budget";
    const auto budget_text =
        english(redfish::i18n_strings::error_memory_limit_exceeded, redfish::MAX_CALL_DOCUMENT_BYTES);
    // The padded resources a call keeps before it meets the budget, and what is left for the
    // transport, the log lines and the parse of the one it refuses.
    const std::size_t bound_bytes = redfish::MAX_CALL_DOCUMENT_BYTES + 160 * MiB;

    struct padded_call {
        std::string name;
        std::function<call_record(module_under_test&)> run;
        // Empty: the call succeeds, since what it reads stays within the budget.
        std::string error;
        // The slow bound is an unoptimised build's: the test does not run under the sanitizers.
        std::chrono::milliseconds cpu;
    };
    EXPECT_EQ(module.create(1, module.sensor_block(family::system_health)).returned, 0);
    const std::vector<padded_call> calls{
        {"virtual disk meta-scan", [](auto& m) { return m.metascan(family::virtual_disk); }, budget_text,
         cpu_bound(8s, 60s)},
        // Three resources.
        {"check", [](auto& m) { return m.check(1); }, "", cpu_bound(2s, 15s)},
        {"system health scan", [](auto& m) { return m.scan(1); }, budget_text, cpu_bound(8s, 60s)}};
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        const auto outcome = measure_in_child(module, call.run);
        if (call.error.empty()) {
            EXPECT_TRUE(outcome.result.value("success", false)) << outcome.reason;
            report(call.name + ", padded tree", outcome, outcome.reason);
        } else {
            const auto text = error_text(outcome);
            EXPECT_EQ(text, call.error);
            report(call.name + ", padded tree", outcome, text);
        }
        expect_bounded(outcome, bound_bytes, call.cpu);
    }
}

// One system named in every member of a Systems collection: each member adds the system's two
// volumes again. The collection the server was seen with (850,000 members, 31 MB) holds more than
// one document may; one of 10,001 members passes the meta-scan's entries.
void one_system_named(std::size_t times, std::chrono::milliseconds cpu) {
    const tree_copy tree(small_tree());
    auto systems = tree.read("/redfish/v1/Systems");
    systems["Members"] = json(std::vector<json>(times, link("/redfish/v1/Systems/1")));
    write_compact(tree, "/redfish/v1/Systems", systems);
    module_under_test module(tree.path());

    const auto outcome = measure_in_child(module, [](auto& m) { return m.metascan(family::virtual_disk); });
    const auto text = error_text(outcome);
    EXPECT_EQ(text,
              expected_error(first_bound(entry_sizes(tree)), english(redfish::i18n_strings::error_entry_limit_exceeded,
                                                                     redfish::MAX_METASCAN_ENTRIES)));
    expect_bounded(outcome, 512 * MiB, cpu);
    report("virtual disk meta-scan, one system named " + std::to_string(times) + " times", outcome, text);
}

TEST(hostile_servers, a_system_named_850000_times_ends_the_virtual_disk_metascan) {
    one_system_named(hostile(850000), cpu_bound(3s, 70s));
}

TEST(hostile_servers, a_system_named_10001_times_ends_the_virtual_disk_metascan_at_its_entry_limit) {
    one_system_named(redfish::MAX_METASCAN_ENTRIES / 2 + 1, cpu_bound(3s, 60s));
}

// Six systems, each with a Volumes collection of as many links to one volume: the entries pass
// their maximum in the first, or for the 250,000 links the server was seen with (14 MB), that
// collection holds more than one document may.
void six_systems_with_volume_links(std::size_t volumes, std::chrono::milliseconds cpu) {
    const tree_copy tree(small_tree());
    json members = json::array();
    parsed_sizes read_first;
    for (int n = 1; n <= 6; ++n) {
        const auto system = "/redfish/v1/Systems/" + std::to_string(n);
        auto resource = tree.read("/redfish/v1/Systems/1");
        resource["@odata.id"] = system;
        resource["Storage"] = link(system + "/Storage");
        write_compact(tree, system, resource);
        write_compact(tree, system + "/Storage", {{"Members", json::array({link(system + "/Storage/1")})}});
        auto storage = tree.read("/redfish/v1/Systems/1/Storage/1");
        storage["Volumes"] = link(system + "/Storage/1/Volumes");
        write_compact(tree, system + "/Storage/1", storage);
        const json collection{
            {"Members", json(std::vector<json>(volumes, link("/redfish/v1/Systems/1/Storage/1/Volumes/1")))}};
        write_compact(tree, system + "/Storage/1/Volumes", collection);
        members.push_back(link(system));
        if (n == 1) {
            read_first = {parsed_size_of(resource.dump()), parsed_size_of(storage.dump()),
                          parsed_size_of(collection.dump())};
        }
    }
    write_compact(tree, "/redfish/v1/Systems", {{"Members", members}});
    module_under_test module(tree.path());

    const auto outcome = measure_in_child(module, [](auto& m) { return m.metascan(family::virtual_disk); });
    const auto text = error_text(outcome);
    auto sizes = entry_sizes(tree);
    sizes.insert(sizes.end(), read_first.begin(), read_first.end());
    EXPECT_EQ(text, expected_error(first_bound(sizes), english(redfish::i18n_strings::error_entry_limit_exceeded,
                                                               redfish::MAX_METASCAN_ENTRIES)));
    expect_bounded(outcome, 256 * MiB, cpu);
    report("virtual disk meta-scan, 6 systems of " + std::to_string(volumes) + " volume links", outcome, text);
}

TEST(hostile_servers, six_systems_with_250000_volume_links_each_end_the_metascan) {
    six_systems_with_volume_links(hostile(250000), cpu_bound(2s, 40s));
}

TEST(hostile_servers, six_systems_with_20001_volume_links_each_end_the_metascan_at_its_entry_limit) {
    six_systems_with_volume_links(redfish::MAX_METASCAN_ENTRIES + 1, cpu_bound(2s, 40s));
}

// A link of its own for every system, each a request: the call's requests pass their maximum. The
// links name one small system in as many spellings (letters percent-encoded or not, a trailing
// "/" or not), which the server reads alike and the client must ask for one by one.
std::string spelling(const std::string& path, std::size_t n) {
    std::string spelled;
    std::size_t bit = 0;
    for (const char c : path) {
        if (c != '/' && ((n >> bit++) & 1U) != 0) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            spelled += escaped;
        } else {
            spelled += c;
        }
    }
    return ((n >> bit) & 1U) != 0 ? spelled + "/" : spelled;
}

TEST(hostile_servers, two_hundred_thousand_distinct_systems_end_the_metascan_at_its_request_limit) {
    const tree_copy tree(small_tree());
    const json system{{"@odata.id", "/redfish/v1/Systems/1"}, {"Id", "1"}, {"Name", "System"}};
    write_compact(tree, "/redfish/v1/Systems/1", system);
    const auto count = hostile(200000);
    json members = json::array();
    for (std::size_t n = 0; n < count; ++n) {
        members.push_back(link(spelling("/redfish/v1/Systems/1", n)));
    }
    write_compact(tree, "/redfish/v1/Systems", {{"Members", members}});
    module_under_test module(tree.path());

    const auto outcome = measure_in_child(module, [](auto& m) { return m.metascan(family::system_health); });
    const auto text = error_text(outcome);
    auto sizes = entry_sizes(tree);
    sizes.resize(sizes.size() + count, parsed_size_of(system.dump()));
    EXPECT_EQ(text, expected_error(first_bound(sizes), "no limit"));
    expect_bounded(outcome, 256 * MiB, cpu_bound(5s, 60s));
    report("system health meta-scan, " + std::to_string(count) + " distinct systems", outcome, text);
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::reliability
