// Faults of the server through the nine exports: every fault on every path that a flow requests,
// then whole trees with huge arrays, links back to themselves and odd paths. Each ends in the
// documented error result (or the documented success), never in a crash, a hang or a success that
// hides the failure, and the module recovers once the server behaves again.
#include <reliability/module_under_test.hpp>
#include <reliability/process_usage.hpp>
#include <reliability/tree_copy.hpp>

#include <fake_redfish/fault_rule.hpp>
#include <libi18n/i18n_string.hpp>
#include <libresthelper/settings.hpp>
#include <redfish/i18n_strings.hpp>
#include <test_peers/child_process.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::reliability {
namespace {

using namespace std::chrono_literals;
using fake_redfish::fault_rule;
using nlohmann::json;
namespace catalog = redfish::i18n_strings;

// A call that spent the request time-out blocked (neither running nor queued to run) waited for
// it: the module hung on a fault. The time it computes or waits for a CPU does not count: the
// sanitizers and a busy machine stretch those, and a path of 10 MB takes seconds under the first.
constexpr auto hang_bound = libresthelper::DEFAULT_REQUEST_TIMEOUT;
// The largest response body the module takes.
constexpr std::size_t body_limit = 32 * 1024 * 1024;

// An error result by its catalog key and the English text before the first placeholder.
struct expected_error {
    // Looked for behind "#:" at the start of a result's transport text. A check's result has no
    // transport text of its own, so there this key goes unused.
    std::string key;
    std::string text_start;
};

// Text from the first '%' on depends on the call, so only the fixed start is kept: "no answer from
// %s" would give "no answer from ". Without a '%', find returns npos and substr keeps the whole
// text.
template <unsigned N>
expected_error error_of(const libi18n::i18n_string<N>& entry) {
    return {entry.key, entry.english_text.substr(0, entry.english_text.find('%'))};
}

// One way for the server to misbehave, with the error that a flow must report when it meets the
// fault on a path it needs.
struct fault_case {
    std::string name;
    fault_rule rule;
    expected_error error;
    // A libresthelper request_failed (or a subclass): a drive that fails so is still reported.
    bool request_failed = false;
};

std::vector<fault_case> fault_cases() {
    // The text holds a NUL as its first byte, so a string made from the bare pointer would be
    // empty. The array type keeps the full size known for the next line.
    constexpr char garbage_bytes[] = "\x00\xff\xfe\x7f{\"Id\":\x01\x02 not json \xc3\x28";
    // The explicit length carries the embedded NUL along; the 1 taken off is the terminator that
    // the compiler adds to the literal.
    const std::string garbage(garbage_bytes, sizeof garbage_bytes - 1);
    // Designated initializers set just the members that make up the fault; the rest of each rule
    // keeps its defaults. The trailing true marks the errors after which a scan still reports a
    // failed drive instead of failing as a whole.
    return {
        {"connection closed mid-body", {.close_after_body_bytes = 10},
         error_of(catalog::libresthelper_error_request_failed), true},
        {"connection closed before any answer", {.close_connection = true},
         error_of(catalog::libresthelper_error_request_failed), true},
        {"garbage bytes", {.body = garbage}, error_of(catalog::libjsonparser_error_parse)},
        {"wrong content type", {.content_type = "text/html"}, error_of(catalog::libjsonparser_error_invalid_content_type)},
        {"no content type", {.omit_content_type = true}, error_of(catalog::libresthelper_error_header_not_found)},
        {"status 500", {.status = 500}, error_of(catalog::libresthelper_error_request_failed), true},
        {"status 503", {.status = 503}, error_of(catalog::libresthelper_error_request_failed), true},
        {"status 401", {.status = 401}, error_of(catalog::libresthelper_error_authentication_failed), true},
        {"a JSON array", {.body = R"([{"@odata.id":"/redfish/v1/Systems/1","Id":"1"}])"},
         error_of(catalog::libparser_error_unexpected_type)},
        {"a JSON text", {.body = R"("Service Unavailable")"}, error_of(catalog::libparser_error_unexpected_type)},
        {"plain text as JSON", {.body = "Service Unavailable"}, error_of(catalog::libjsonparser_error_parse)},
        {"arrays nested 100,000 deep", {.body = std::string(100000, '[') + std::string(100000, ']')},
         error_of(catalog::libjsonparser_error_parse)},
        {"a text that is not UTF-8", {.body = "{\"Id\":\"1\",\"Name\":\"\xc3\x28\xff\"}"},
         error_of(catalog::libjsonparser_error_parse)},
        {"plain text as text", {.content_type = "text/plain", .body = "Service Unavailable"},
         error_of(catalog::libjsonparser_error_invalid_content_type)},
        // Refused by its Content-Length before it comes; a chunked one is in its own test.
        {"a body above the limit", {.generated_body_bytes = body_limit + 1},
         error_of(catalog::libresthelper_error_request_failed), true},
    };
}

// The kind decides which message type holds the result, where its success flag and texts are, and
// which error code a failure must carry.
enum class result_kind { check, metascan, scan };

struct flow {
    std::string name;
    result_kind kind;
    // Unused for a check, which covers no family; the default only fills the member there.
    family of = family::power_supply;
};

// Gives one check, then a metascan for each family, then a scan for each family. A family added to
// families is therefore tested without a change here.
std::vector<flow> flows() {
    std::vector<flow> all{{"check", result_kind::check}};
    for (const auto f : families) {
        all.push_back({metascan_kind(f), result_kind::metascan, f});
    }
    for (const auto f : families) {
        all.push_back({sensor_kind(f) + " scan", result_kind::scan, f});
    }
    return all;
}

// The outcome of one call, whatever its kind.
struct observed {
    // Callers must assert this before they read the other members: while it is false, result is a
    // null JSON value and the texts are empty.
    bool complete = false;  // the call ended normally with exactly one result
    bool succeeded = false;
    std::string transport;  // the error message (for a check: its severity-0 line)
    std::string text;
    json result;
};

observed observe(result_kind kind, const call_record& record) {
    observed seen;
    EXPECT_EQ(record.returned, 0);
    EXPECT_LT(record.blocked, hang_bound);
    const char* type = kind == result_kind::check ? "check_result"
                       : kind == result_kind::metascan ? "meta_scan_result"
                                                       : "sensor_scan_result";
    const auto result = record.only(type);
    if (!result) {
        ADD_FAILURE() << "not exactly one " << type << " in " << record.messages.size() << " messages";
        return seen;
    }
    seen.complete = true;
    seen.result = *result;
    switch (kind) {
        case result_kind::check: {
            seen.succeeded = result->at("success").get<bool>();
            const auto reasons = record.log_texts(0);
            seen.text = seen.transport = reasons.empty() ? "" : reasons.front();
            EXPECT_LE(reasons.size(), 1U);
            break;
        }
        case result_kind::metascan:
        case result_kind::scan: {
            const auto code = result->at("response_code").get<int>();
            seen.succeeded = code == 0;
            seen.transport = result->at("message").at("transport").get<std::string>();
            seen.text = result->at("message").at("text").get<std::string>();
            if (!seen.succeeded) {
                EXPECT_EQ(code, kind == result_kind::scan ? 3 : 5);
                EXPECT_TRUE(result->at(kind == result_kind::scan ? "values" : "entries").empty());
            }
            break;
        }
    }
    return seen;
}

// Where a call's time went: what load and the sanitizers stretch, and what the hang bound judges.
void report_times(const std::string& what, const call_record& record) {
    const auto ms = [](std::chrono::nanoseconds time) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(time).count());
    };
    std::printf("%s: %lld ms CPU, %lld ms blocked (%lld ms wall)\n", what.c_str(), ms(record.cpu), ms(record.blocked),
                ms(record.took));
}

// The key must end where the text ends or where its arguments begin with '['. So "#:error.a" and
// "#:error.a[x]" match the key error.a, while "#:error.ab" does not.
bool starts_with_message(const std::string& transport, const std::string& key) {
    const auto prefix = "#:" + key;
    return transport.rfind(prefix, 0) == 0 && (transport.size() == prefix.size() || transport[prefix.size()] == '[');
}

// The ASSERT leaves only this function, so the caller's loop goes on with the next fault.
void expect_error(result_kind kind, const observed& seen, const expected_error& error) {
    ASSERT_TRUE(seen.complete);
    EXPECT_FALSE(seen.succeeded) << "a fault was reported as success: " << seen.result.dump();
    EXPECT_EQ(seen.text.rfind(error.text_start, 0), 0U) << seen.text;
    // A check is judged by its text alone, because its transport member is a copy of the log text
    // and holds no key.
    if (kind != result_kind::check) {
        EXPECT_TRUE(starts_with_message(seen.transport, error.key)) << seen.transport;
    }
}

// Maps channel id to value, so that whole results compare with one ==. An id that came twice would
// keep its last value.
std::map<int, std::int64_t> values_of(const json& result) {
    std::map<int, std::int64_t> values;
    for (const auto& entry : result.at("values")) {
        values[entry.at("id").get<int>()] = entry.at("value").get<std::int64_t>();
    }
    return values;
}

// Counts matches that don't overlap, since each search starts behind the previous match: "aa" is
// found twice in "aaaa". The part must not be empty, or the search would stay at one place and
// never end.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// Keeps the order of first appearance, which a std::set would lose, so the faults are tried in the
// order in which the flow asks for the paths. The search is linear, which is enough for the few
// different paths of a flow.
std::vector<std::string> distinct(const std::vector<std::string>& paths) {
    std::vector<std::string> seen;
    for (const auto& path : paths) {
        if (std::find(seen.begin(), seen.end(), path) == seen.end()) {
            seen.push_back(path);
        }
    }
    return seen;
}

// "/a/Drives/0" gives "0". Without a slash, rfind returns npos, adding 1 wraps it to 0 and the
// whole text comes back.
std::string last_segment(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// The closing slash matters: it matches a single drive below "/Drives/" but not a path that ends
// in "/Drives".
bool is_drive(const std::string& path) {
    return path.find("/Drives/") != std::string::npos;
}

// One module, with its server, serves all flows of a test, so sensors and faults stay until they
// are removed; the helpers and the test body clean up for that reason.
class server_faults_test : public ::testing::Test {
protected:
    // A scan needs a sensor created under this id beforehand, and takes its family from that
    // sensor; f.of is used for a metascan only.
    call_record run(const flow& f, int id) {
        switch (f.kind) {
            case result_kind::check:
                return module.check(id);
            case result_kind::metascan:
                return module.metascan(f.of, id, static_cast<unsigned>(id));
            case result_kind::scan:
                return module.scan(id);
        }
        // Not reached for the three kinds above; it gives the function a return value on every
        // path that the compiler sees.
        return {};
    }

    // A call of the flow with the fault on one path; the fault is gone afterwards.
    observed with_fault(const flow& f, int id, const std::string& path, const fault_rule& rule) {
        // The rule has to be in place before the call and gone right after it, because the next
        // scan of the same sensor is expected to succeed.
        module.server().set_fault(path, rule);
        const auto record = run(f, id);
        module.server().clear_faults();
        const auto requested = module.server().requested_paths();
        // Guards the test itself: if the flow no longer asked for this path, the fault would never
        // strike and the result would prove nothing.
        EXPECT_NE(std::find(requested.begin(), requested.end(), path), requested.end())
            << "the faulty path was not requested";
        return observe(f.kind, record);
    }

    // A drive that fails with a request error is still reported: the scan succeeds, and its
    // message and counts say which drive failed.
    void expect_failed_drive_reported(const flow& f, const observed& seen, const observed& baseline,
                                      const std::string& path, const fault_case& fault) {
        // Both asserts come before values_of, which would throw on a result without a list of
        // values.
        ASSERT_TRUE(seen.complete);
        ASSERT_TRUE(seen.succeeded) << seen.transport;
        // These are copies, so the channels that the failed drive may change can be checked and
        // erased, after which the rest must equal the baseline exactly.
        auto values = values_of(seen.result);
        auto expected = values_of(baseline.result);
        if (f.of == family::system_health) {
            // The drive gets a document holding only its label, and so counts as Offline, which
            // ranks above OK: the failure shows in the message, the drives channel cannot worsen.
            EXPECT_NE(seen.transport.find("#:error.drive_failed[" + last_segment(path) + ",n/a,Offline / Absent]"),
                      std::string::npos)
                << seen.transport;
            // A drive that already had a text in the baseline only has it replaced, so the count
            // stays the same; a drive that had none adds one.
            const auto texts = occurrences(seen.transport, "#:error.drive_failed[");
            const auto before = occurrences(baseline.transport, "#:error.drive_failed[");
            EXPECT_TRUE(texts == before || texts == before + 1) << seen.transport;
            // Channel 9 sums up all drives in one status, so a single failed drive may leave it as
            // it was, but must not lower it.
            EXPECT_GE(values.at(9), expected.at(9));
            values.erase(9);
            expected.erase(9);
            EXPECT_EQ(values, expected);
        } else {
            // The virtual disk family, as the caller sends no power supply here. Its message must
            // start with the error of the request that failed.
            EXPECT_TRUE(starts_with_message(seen.transport, fault.error.key)) << seen.transport;
            EXPECT_EQ(values.at(5), expected.at(5) + 1) << "the failed drive counts as offline";
            // The failed drive moves from one of the channels 2, 3 and 4 to channel 5, and the sum
            // spares the test from knowing which one it left. With 0, 0, 1 and 0 in channels 2 to
            // 5 before, 0, 0, 0 and 1 pass.
            EXPECT_EQ(values.at(2) + values.at(3) + values.at(4), expected.at(2) + expected.at(3) + expected.at(4) - 1);
            // Channels 2 to 5 are settled by the two checks above; every other channel must be
            // untouched by the lost drive.
            values.erase(2), values.erase(3), values.erase(4), values.erase(5);
            for (int channel = 2; channel <= 5; ++channel) {
                expected.erase(channel);
            }
            EXPECT_EQ(values, expected);
        }
    }

    module_under_test module;
};

// For each flow, a clean run gives the paths and the expected result; then each fault is put on
// each path in turn. Scans also run once more without the fault, to show that the sensor recovers.
TEST_F(server_faults_test, every_fault_on_every_requested_path_ends_in_the_documented_result) {
    const auto faults = fault_cases();
    // Ids only count up, so a fresh sensor never meets the id of one that is still there.
    int next_id = 100;
    for (const auto& f : flows()) {
        SCOPED_TRACE(f.name);
        // A clean run: the paths the flow requests and the result it gives.
        std::vector<std::string> first_paths;
        std::vector<std::string> later_paths;
        observed baseline;
        // For a scan, this sensor lives through the whole flow and takes most of its faults with
        // its client already built.
        const int steady = next_id++;
        if (f.kind == result_kind::scan) {
            const auto sensor = module.sensor_block(f.of);
            ASSERT_EQ(module.create(steady, sensor).returned, 0);
            // The first scan also builds the client, so it may ask for paths that later scans
            // skip. Both lists are needed to know which sensor a fault can reach.
            const auto first = module.scan(steady);
            first_paths = distinct(module.server().requested_paths());
            ASSERT_TRUE(observe(f.kind, first).succeeded);
            // The baseline comes from the second scan, the state in which the steady sensor stands
            // when the faults reach it.
            baseline = observe(f.kind, module.scan(steady));
            later_paths = distinct(module.server().requested_paths());
        } else {
            baseline = observe(f.kind, run(f, steady));
            // A check or a metascan has no sensor that lasts between calls, so its first and later
            // paths are the same.
            first_paths = later_paths = distinct(module.server().requested_paths());
        }
        ASSERT_TRUE(baseline.succeeded);
        // Guards against an empty or very short list, with which the loops below would pass
        // without testing much.
        EXPECT_GE(first_paths.size(), 3U);

        for (const auto& path : first_paths) {
            // True if a sensor that has scanned before asks for this path again; only then can a
            // fault on it strike the steady sensor.
            const bool later = std::find(later_paths.begin(), later_paths.end(), path) != later_paths.end();
            for (const auto& fault : faults) {
                SCOPED_TRACE(path + ": " + fault.name);
                // A scan reuses the steady sensor where it can. A path of the first scan only
                // needs a new sensor, because the steady one would not ask for it and with_fault
                // would report that.
                int id = f.kind == result_kind::scan && later ? steady : next_id++;
                if (f.kind == result_kind::scan && !later) {
                    // The fault hits the client while it is being built, in a sensor's first scan.
                    ASSERT_EQ(module.create(id, module.sensor_block(f.of)).returned, 0);
                }
                const auto seen = with_fault(f, id, path, fault.rule);
                // Only a scan outside the power supply family survives a fault, and only if the
                // fault hits a drive with a request error. A drive that answers with bad JSON
                // still fails the whole scan.
                if (f.kind == result_kind::scan && f.of != family::power_supply && is_drive(path) &&
                    fault.request_failed) {
                    expect_failed_drive_reported(f, seen, baseline, path, fault);
                } else {
                    expect_error(f.kind, seen, fault.error);
                }
                // The other kinds leave no sensor behind that could recover.
                if (f.kind != result_kind::scan) {
                    continue;
                }
                // The same sensor recovers as soon as the server answers again.
                const auto again = observe(f.kind, module.scan(id));
                EXPECT_TRUE(again.succeeded) << again.transport;
                EXPECT_EQ(values_of(again.result), values_of(baseline.result));
                // The message must match as well, so that no trace of the past error stays in the
                // sensor.
                EXPECT_EQ(again.transport, baseline.transport);
                // Fresh sensors go at once; the steady one must stay for the faults still to come.
                if (id != steady) {
                    EXPECT_EQ(module.destroy(id).returned, 0);
                }
            }
        }
    }
}

json link(const std::string& path) {
    // A list of one pair that starts with a string becomes an object in nlohmann::json, not an
    // array: {"@odata.id": path}.
    return json{{"@odata.id", path}};
}

// The round parentheses turn the vector into a JSON array of count equal links; a count of 0 gives
// an empty array.
json links(const std::string& path, std::size_t count) {
    return json(std::vector<json>(count, link(path)));
}

// Each distinct path at most once per call: the client's cache holds even when links repeat or
// lead back to where they came from.
void expect_each_path_once(module_under_test& module) {
    const auto paths = module.server().requested_paths();
    EXPECT_EQ(distinct(paths).size(), paths.size());
}

// Members per huge array; fewer in a sanitized build, which runs the same walk many times slower.
const std::size_t huge = sanitized_build() ? 2000 : 10000;

TEST(server_trees, huge_collections_are_walked_in_full_with_one_request_per_resource) {
    const tree_copy tree(small_tree());
    // All members link to one system, so the size of the walk grows with huge while the number of
    // different resources stays the same.
    tree.edit("/redfish/v1/Systems", [](json& d) { d["Members"] = links("/redfish/v1/Systems/1", huge); });
    tree.edit("/redfish/v1/Chassis", [](json& d) { d["Members"] = links("/redfish/v1/Chassis/1", huge); });
    module_under_test module(tree.path());

    const auto check = module.check(1);
    ASSERT_TRUE(check.only("check_result"));
    EXPECT_TRUE(check.only("check_result")->at("success").get<bool>());
    // Three requests in spite of thousands of members: the check must not follow the links of the
    // collection.
    EXPECT_EQ(module.server().requested_paths().size(), 3U);

    // Every member gives its entries; each resource is fetched once.
    const std::map<family, std::size_t> entries{
        {family::power_supply, 2 * huge}, {family::system_health, huge}, {family::virtual_disk, 2 * huge}};
    for (const auto& [f, count] : entries) {
        SCOPED_TRACE(metascan_kind(f));
        const auto record = module.metascan(f);
        const auto seen = observe(result_kind::metascan, record);
        ASSERT_TRUE(seen.succeeded) << seen.transport;
        // The small tree gives two entries per chassis, one per system and two volumes per system.
        // With 10000 members that makes 20000, 10000 and 20000 entries.
        EXPECT_EQ(seen.result.at("entries").size(), count);
        expect_each_path_once(module);
        if (f == family::system_health) {
            // One progress message per system and two more for the whole call: 10002 for 10000
            // members.
            EXPECT_EQ(record.of_type("metascan_progress").size(), huge + 2);
        }
    }
}

TEST(server_trees, huge_arrays_inside_resources_are_read_in_full) {
    const tree_copy tree(small_tree());
    tree.edit("/redfish/v1/Chassis/1/Power", [](json& d) {
        // This has to be a copy: the next line replaces the array that holds the original.
        const auto supply = d["PowerSupplies"][0];
        d["PowerSupplies"] = json::array();
        for (std::size_t i = 0; i < huge; ++i) {
            auto copy = supply;
            // Each supply gets its own MemberId, 0 to huge - 1, so that the sensor below can name
            // the last one.
            copy["MemberId"] = std::to_string(i);
            d["PowerSupplies"].push_back(std::move(copy));
        }
    });
    tree.edit("/redfish/v1/Systems/1/Storage/1/Volumes/1",
              [](json& d) { d["Links"]["Drives"] = links("/redfish/v1/Systems/1/Storage/1/Drives/0", huge); });
    tree.edit("/redfish/v1/Systems/1/Storage/1",
              [](json& d) { d["Drives"] = links("/redfish/v1/Systems/1/Storage/1/Drives/0", huge); });
    module_under_test module(tree.path());

    const auto supplies = observe(result_kind::metascan, module.metascan(family::power_supply));
    ASSERT_TRUE(supplies.succeeded) << supplies.transport;
    // Here one chassis holds all the supplies, so the count is huge and not a multiple of it.
    EXPECT_EQ(supplies.result.at("entries").size(), huge);

    // The supply at the end of the list is found.
    auto sensor = module.sensor_block(family::power_supply, huge - 1);
    ASSERT_EQ(module.create(1, sensor).returned, 0);
    const auto last = observe(result_kind::scan, module.scan(1));
    ASSERT_TRUE(last.succeeded) << last.transport;
    // Channel 0 is a status, with 2 as the value expected for a supply in order.
    EXPECT_EQ(values_of(last.result).at(0), 2);

    // Every listed drive is counted, though it is fetched once.
    ASSERT_EQ(module.create(2, module.sensor_block(family::virtual_disk)).returned, 0);
    const auto disk = observe(result_kind::scan, module.scan(2));
    ASSERT_TRUE(disk.succeeded) << disk.transport;
    // Channel 4 counts links, not different drives: the same drive listed 10000 times gives 10000.
    EXPECT_EQ(values_of(disk.result).at(4), static_cast<std::int64_t>(huge));
    expect_each_path_once(module);

    ASSERT_EQ(module.create(3, module.sensor_block(family::system_health)).returned, 0);
    const auto system = observe(result_kind::scan, module.scan(3));
    ASSERT_TRUE(system.succeeded) << system.transport;
    // Channel 9 is a status and not a sum, so it stays at 2 however often the drive is listed.
    EXPECT_EQ(values_of(system.result).at(9), 2) << "every drive is the one OK drive";
    expect_each_path_once(module);
}

// A tree whose links lead back to the resource that holds them, or to its collection.
struct self_link_case {
    std::string name;
    // Runs before the module is constructed on the tree, so the module never sees the tree without
    // the edit.
    std::function<void(const tree_copy&)> edit;
    // Runs the flows on the tree and checks what they give.
    std::function<void(module_under_test&)> expect;
};

// Creates the sensor and leaves it in the module, so each call on the same module needs an id of
// its own.
observed sensor_scan(module_under_test& module, family f, int id) {
    EXPECT_EQ(module.create(id, module.sensor_block(f)).returned, 0);
    return observe(result_kind::scan, module.scan(id));
}

std::vector<self_link_case> self_link_cases() {
    return {
        {"a Systems collection listing itself",
         [](const tree_copy& t) {
             // The collection goes behind the real system, so its entry is the second one and
             // shows the collection's own name.
             t.edit("/redfish/v1/Systems", [](json& d) { d["Members"].push_back(link("/redfish/v1/Systems")); });
         },
         [](module_under_test& m) {
             const auto systems = observe(result_kind::metascan, m.metascan(family::system_health));
             ASSERT_TRUE(systems.succeeded) << systems.transport;
             ASSERT_EQ(systems.result.at("entries").size(), 2U);
             EXPECT_EQ(systems.result.at("entries")[1].at("display").at("text"),
                       "System Health: Computer System Collection (n/a)");
             const auto disks = observe(result_kind::metascan, m.metascan(family::virtual_disk));
             ASSERT_TRUE(disks.succeeded) << disks.transport;
             // The collection adds no disks as a "system", so only the two volumes of the real
             // system remain.
             EXPECT_EQ(disks.result.at("entries").size(), 2U);
             EXPECT_TRUE(observe(result_kind::check, m.check(1)).succeeded);
         }},
        {"a system that is its own chassis, fan and power supply",
         [](const tree_copy& t) {
             t.edit("/redfish/v1/Systems/1", [](json& d) {
                 // One resource plays four parts in the same scan, yet it may be requested only
                 // once.
                 d["Links"]["Chassis"] = json::array({link("/redfish/v1/Systems/1")});
                 d["Links"]["CooledBy"] = json::array({link("/redfish/v1/Systems/1")});
                 d["Links"]["PoweredBy"] = json::array({link("/redfish/v1/Systems/1")});
             });
         },
         [](module_under_test& m) {
             const auto scan = sensor_scan(m, family::system_health, 1);
             ASSERT_TRUE(scan.succeeded) << scan.transport;
             const auto values = values_of(scan.result);
             EXPECT_EQ(values.at(4), 0) << "the chassis health is the system's rollup";
             EXPECT_EQ(values.at(5), 2);
             EXPECT_EQ(values.at(6), 2);
             // A channel without data is left out of the result; it is not reported as 0.
             EXPECT_EQ(values.count(7), 0U) << "a system has no Thermal";
             expect_each_path_once(m);
         }},
        {"a Storage collection listing itself",
         [](const tree_copy& t) {
             // Inserted at the front, the link to itself is met before the real storage, which
             // must still be walked afterwards.
             t.edit("/redfish/v1/Systems/1/Storage",
                    [](json& d) { d["Members"].insert(d["Members"].begin(), link("/redfish/v1/Systems/1/Storage")); });
         },
         [](module_under_test& m) {
             const auto disks = observe(result_kind::metascan, m.metascan(family::virtual_disk));
             ASSERT_TRUE(disks.succeeded) << disks.transport;
             EXPECT_EQ(disks.result.at("entries").size(), 2U);
             const auto scan = sensor_scan(m, family::system_health, 1);
             ASSERT_TRUE(scan.succeeded) << scan.transport;
             EXPECT_EQ(values_of(scan.result).at(9), 1);
         }},
        {"a volume that is its own drive",
         [](const tree_copy& t) {
             t.edit("/redfish/v1/Systems/1/Storage/1/Volumes/1", [](json& d) {
                 d["Links"]["Drives"] = json::array({link("/redfish/v1/Systems/1/Storage/1/Volumes/1")});
             });
         },
         [](module_under_test& m) {
             const auto scan = sensor_scan(m, family::virtual_disk, 1);
             ASSERT_TRUE(scan.succeeded) << scan.transport;
             const auto values = values_of(scan.result);
             // The volume is counted as the one drive it links to: channel 4 holds 1 and the other
             // drive channels hold 0.
             EXPECT_EQ(values.at(4), 1);
             EXPECT_EQ(values.at(2) + values.at(3) + values.at(5), 0);
             expect_each_path_once(m);
         }},
        {"a chassis that is its own Power resource",
         [](const tree_copy& t) {
             t.edit("/redfish/v1/Chassis/1", [](json& d) { d["Power"] = link("/redfish/v1/Chassis/1"); });
         },
         [](module_under_test& m) {
             const auto supplies = observe(result_kind::metascan, m.metascan(family::power_supply));
             ASSERT_TRUE(supplies.succeeded) << supplies.transport;
             // A chassis whose Power resource lists no supplies is a success with an empty list,
             // unlike a missing chassis, which is an error.
             EXPECT_TRUE(supplies.result.at("entries").empty());
             expect_each_path_once(m);
         }},
        {"a service root that is its own Systems and Chassis collection",
         [](const tree_copy& t) {
             t.edit("/redfish/v1", [](json& d) {
                 d["Systems"] = link("/redfish/v1/");
                 d["Chassis"] = link("/redfish/v1/");
             });
         },
         [](module_under_test& m) {
             const auto check = observe(result_kind::check, m.check(1));
             // Failed, but without a log line: this pair of checks tells an empty collection from
             // a fault, which would give a reason.
             EXPECT_FALSE(check.succeeded);
             EXPECT_EQ(check.text, "") << "a collection without members is no error";
             expect_error(result_kind::metascan, observe(result_kind::metascan, m.metascan(family::system_health)),
                          error_of(catalog::error_no_systems_found));
             expect_error(result_kind::metascan, observe(result_kind::metascan, m.metascan(family::virtual_disk)),
                          error_of(catalog::error_no_systems_found));
             expect_error(result_kind::metascan, observe(result_kind::metascan, m.metascan(family::power_supply)),
                          error_of(catalog::error_no_chassis_found));
         }},
        {"an entry point whose service root is the entry point",
         [](const tree_copy&) {},
         [](module_under_test& m) {
             // The answer is replaced through a fault rule and the tree stays as it is. The rule
             // is never cleared, as the module ends with this case.
             m.server().set_fault("/redfish", {.body = R"({"v1":"/redfish"})"});
             const auto missing = error_of(catalog::error_service_not_found_in);
             expect_error(result_kind::check, observe(result_kind::check, m.check(1)), missing);
             expect_error(result_kind::metascan, observe(result_kind::metascan, m.metascan(family::system_health)),
                          missing);
             // The power supply metascan looks for the chassis service, so it names another
             // missing service than the two calls above.
             expect_error(result_kind::metascan, observe(result_kind::metascan, m.metascan(family::power_supply)),
                          error_of(catalog::error_no_chassis_service_found));
             // Three calls were made, yet a single path is expected, so the list covers one call;
             // that call must stop at the entry point instead of circling through it.
             EXPECT_EQ(m.server().requested_paths(), std::vector<std::string>{"/redfish"});
         }},
    };
}

TEST(server_trees, links_back_to_themselves_end_in_the_documented_result) {
    for (const auto& c : self_link_cases()) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, so that the edit of one case can't reach the next.
        const tree_copy tree(small_tree());
        c.edit(tree);
        module_under_test module(tree.path());
        c.expect(module);
    }
}

// A path with long or odd characters, configured by the host or linked by the server. The
// module never reaches another host through it and never sends a header taken from it.
struct odd_path_case {
    std::string name;
    std::string path;
    std::optional<expected_error> error;  // none: the system is found as by its plain path
};

std::vector<odd_path_case> odd_path_cases() {
    // The plain path of the system that exists. Most cases add something to it, and the cases
    // without an error must lead back to it.
    const std::string system = "/redfish/v1/Systems/1";
    const auto not_found = error_of(catalog::libresthelper_error_not_found);
    // The server was asked and has no such resource. The two URLs of another host belong here too:
    // they must end like an unknown path, not like a failed connection.
    const auto invalid_url = error_of(catalog::libresthelper_error_invalid_url);
    // Blanks, control characters and a backslash end in this error, while non-ASCII letters, a bad
    // percent escape and other punctuation end in not_found. The NUL case gives its length of 5,
    // as the literal would otherwise end at its first byte.
    return {
        {"20,000 characters", "/redfish/v1/Systems/" + std::string(20000, 'x'),
         error_of(catalog::libresthelper_error_request_failed)},
        {"6,000 characters", "/redfish/v1/Systems/" + std::string(6000, 'x'), not_found},
        {"a blank", system + " 2", invalid_url},
        {"a tab", system + "\t", invalid_url},
        {"CR LF and a header", system + "\r\nX-Injected: yes", invalid_url},
        {"a NUL byte", system + std::string("\0junk", 5), invalid_url},
        {"a backslash", "/redfish/v1/Systems\\1", invalid_url},
        {"non-ASCII letters", "/redfish/v1/Systems/\xc3\xa9\xe2\x82\xac", not_found},
        {"a bad percent escape", "/redfish/v1/Systems/%zz", not_found},
        {"encoded dot segments", "/redfish/v1/Systems/%2e%2e/Systems/1", not_found},
        {"URL punctuation", system + "\"<>{}|^`", not_found},
        {"an absolute URL of another host", "http://127.0.0.2:9" + system, not_found},
        {"a network-path reference to another host", "//127.0.0.2:9" + system, not_found},
        {"dot segments", "/redfish/v1/Systems/2/../1", std::nullopt},
        {"a query", system + "?$expand=*($levels=1)", std::nullopt},
        {"a relative path", "Systems/1", std::nullopt},
    };
}

// Serves both ways for a path to come in: a scan, where the host configured it, and a metascan,
// where the server linked it. The baseline is used for a scan only.
void expect_odd_path_outcome(result_kind kind, const observed& seen, const odd_path_case& c,
                             const std::map<int, std::int64_t>& baseline) {
    ASSERT_TRUE(seen.complete);
    EXPECT_EQ(seen.transport.find("connection_failed"), std::string::npos) << "another host was tried";
    if (c.error) {
        expect_error(kind, seen, *c.error);
    } else if (kind == result_kind::scan) {
        EXPECT_TRUE(seen.succeeded) << seen.transport;
        // The same values as by the plain path: "/redfish/v1/Systems/2/../1" has to lead to system
        // 1.
        EXPECT_EQ(values_of(seen.result), baseline);
    } else {
        ASSERT_TRUE(seen.succeeded) << seen.transport;
        ASSERT_EQ(seen.result.at("entries").size(), 1U);
        // The path goes into the settings unresolved, so "Systems/1" stays "Systems/1" even though
        // another path was requested for it.
        EXPECT_EQ(seen.result.at("entries")[0].at("settings").at(
                      "system_health_metascan_section.system_health_metascan_group.path"),
                  c.path)
            << "the entry keeps the link as the server wrote it";
    }
}

TEST(server_trees, long_and_odd_paths_end_in_the_documented_result) {
    const std::string path_key = "system_health_metascan_section.system_health_metascan_group.path";
    const tree_copy tree(small_tree());
    module_under_test module(tree.path());
    auto sensor = module.sensor_block(family::system_health);
    ASSERT_EQ(module.create(1, sensor).returned, 0);
    // Taken with the unchanged path of the sensor block, before the loop puts the odd paths into
    // the same block.
    const auto baseline = values_of(observe(result_kind::scan, module.scan(1)).result);
    int id = 10;
    for (const auto& c : odd_path_cases()) {
        SCOPED_TRACE(c.name);
        // Configured by the host as the sensor's system.
        sensor.set(path_key, c.path);
        // The id is raised before its use, so the loop starts at 11 and stays clear of sensor 1,
        // which is never destroyed.
        ASSERT_EQ(module.create(++id, sensor).returned, 0);
        const auto scan = module.scan(id);
        expect_odd_path_outcome(result_kind::scan, observe(result_kind::scan, scan), c, baseline);
        for (const auto& requested : module.server().requested_paths()) {
            // A line break in a request path could end the request line and start a header, so no
            // path with one may arrive at the server.
            EXPECT_EQ(requested.find_first_of("\r\n\t "), std::string::npos);
        }
        EXPECT_EQ(module.destroy(id).returned, 0);

        // Linked by the server as the one member of the Systems collection.
        tree.edit("/redfish/v1/Systems", [&](json& d) { d["Members"] = json::array({link(c.path)}); });
        expect_odd_path_outcome(result_kind::metascan,
                                observe(result_kind::metascan, module.metascan(family::system_health)), c, baseline);
    }
}

// A chunked body gives libcurl no length to refuse in advance. Before the limit a server could
// make one check hold gigabytes; now it stops at the limit, in a child process measured alone.
TEST(server_answers, a_body_of_160_mib_in_chunks_is_refused_at_the_limit_in_bounded_memory) {
    module_under_test module;
    // 160 MiB is five times body_limit, so a client that read to the end would stand out clearly
    // in the memory measured.
    module.server().set_fault("/redfish/v1/Systems", {.generated_body_bytes = 160 * 1024 * 1024, .chunked = true});
    // Made in the parent, so that the child only has to pass it to the export.
    const auto block = module.block("redfish_check").serialize();
    const auto child = test_peers::run_in_child([&] {
        // The exports and the recorder only: the server's own state belongs to the parent.
        module.library().execute_check(1, block);
        // The lambda's return value is what the parent gets from the child, so the severity-0
        // texts are joined into one string.
        std::string reasons;
        for (const auto& message : module.recorder().take()) {
            if (message.type() == "log" && message.json.at("severity") == 0) {
                reasons += message.json.at("text").get<std::string>();
            }
        }
        return reasons;
    });
    ASSERT_TRUE(child.completed);
    // The answer has status 200, so the error comes from the size alone: 33554432 is 32 * 1024 *
    // 1024, the value of body_limit.
    EXPECT_EQ(child.result, "The sensor could not get a response from the server. 200 (OK). response body larger "
                            "than 33554432 bytes");
    // The growth is optional, and the bound applies only where it was measured. It is 4 * 32 = 128
    // MiB, less than the 160 MiB sent, so a client that kept the whole body would fail.
    if (child.peak_growth_bytes) {
        // The body grows by doubling up to the limit.
        EXPECT_LT(*child.peak_growth_bytes, 4 * body_limit);
        // The shift by 20 turns bytes into MiB.
        std::printf("check against a 160 MiB chunked body: peak resident growth %zu MiB\n",
                    *child.peak_growth_bytes >> 20);
    }
}

// What the hang bound measures: a call that waits for a slow answer shows the wait as blocked
// time, and its CPU time stays what it computes.
TEST(server_answers, a_wait_for_a_slow_answer_counts_as_blocked_time_not_as_cpu_time) {
    module_under_test module;
    module.server().set_fault("/redfish/v1/Systems", {.delay = 1s});
    const auto check = module.check(1);
    ASSERT_TRUE(check.only("check_result"));
    EXPECT_TRUE(check.only("check_result")->at("success").get<bool>());
    // The clocks are read a few microseconds apart.
    EXPECT_GE(check.blocked, 990ms);
    EXPECT_LT(check.cpu, 500ms);
    report_times("a check whose Systems collection comes after 1 s", check);
}

// A path of 10 MB, configured by the host or linked by the server, was quoted whole in each of the
// two texts of the result; now each quotes its first 4 KiB.
TEST(server_trees, an_outside_text_quoted_in_a_result_is_cut_at_a_few_kib) {
    const std::string path = "/redfish/v1/Systems/" + std::string(10'000'000, 'x');
    const std::string path_key = "system_health_metascan_section.system_health_metascan_group.path";
    const auto expect_cut = [](const json& result) {
        for (const auto* form : {"transport", "text"}) {
            const auto text = result.at("message").at(form).get<std::string>();
            EXPECT_LT(text.size(), 8192U) << form;
            EXPECT_NE(text.find(std::string(4000, 'x') + "... (cut)"), std::string::npos) << text.substr(0, 200);
        }
    };
    const tree_copy tree(small_tree());
    module_under_test module(tree.path());
    auto sensor = module.sensor_block(family::system_health);
    sensor.set(path_key, path);
    ASSERT_EQ(module.create(1, sensor).returned, 0);
    const auto scan_record = module.scan(1);
    const auto scan = observe(result_kind::scan, scan_record);
    expect_error(result_kind::scan, scan, error_of(catalog::libresthelper_error_invalid_url));
    expect_cut(scan.result);
    report_times("a scan of a system with a path of 10 MB", scan_record);

    tree.edit("/redfish/v1/Systems", [&](json& d) { d["Members"] = json::array({link(path)}); });
    const auto metascan_record = module.metascan(family::system_health);
    const auto metascan = observe(result_kind::metascan, metascan_record);
    expect_error(result_kind::metascan, metascan, error_of(catalog::libresthelper_error_invalid_url));
    expect_cut(metascan.result);
    report_times("a meta-scan of a system linked with a path of 10 MB", metascan_record);
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::reliability
