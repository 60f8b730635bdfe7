/*
 * Runs one module call in a child process and turns what happened there into a measured_call. A
 * filter on the recorder sizes each raw message before it can be kept; the child then packs the
 * call's record, the filter's figures and a kept result into one JSON text, which the host parses.
 * The filter is set before the child starts and taken off after it, since it writes to a local of
 * the measuring function.
 */
#include <reliability/measured_call.hpp>

#include <test_peers/child_process.hpp>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace tarvolin::monitoring_modules::reliability {

namespace {

using nlohmann::json;

constexpr std::size_t kept_message_bytes = 65536;
constexpr std::array<std::string_view, 3> result_types{"check_result", "meta_scan_result", "sensor_scan_result"};

// Decides on the raw bytes, without parsing. It relies on the type being the first member and
// written without blanks: the opening text is 9 characters long, and the closing quote keeps a
// longer type name with the same beginning from matching.
bool is_result(std::string_view raw) {
    return std::any_of(result_types.begin(), result_types.end(), [raw](std::string_view type) {
        return raw.starts_with(R"({"type":")") && raw.substr(9).starts_with(type) &&
               raw.substr(9 + type.size()).starts_with("\"");
    });
}

// The response code of a result's raw bytes; -1 for a check result, which has none.
int response_code_of(std::string_view raw) {
    constexpr std::string_view member = R"("response_code":)";
    const auto at = raw.find(member);
    if (at == std::string_view::npos) {
        return -1;
    }
    // Stops at the first character that is no digit: 12 followed by a comma is read as 1, then 1 *
    // 10 + 2 = 12.
    int code = 0;
    for (auto digit = at + member.size(); digit < raw.size() && raw[digit] >= '0' && raw[digit] <= '9'; ++digit) {
        code = code * 10 + (raw[digit] - '0');
    }
    return code;
}

}  // namespace

measured_call measure_in_child(module_under_test& module, const std::function<call_record(module_under_test&)>& call) {
    // The call may fill these in the child's copy of the memory, so they return through the report
    // and are not read here afterwards.
    struct seen_messages {
        std::size_t largest = 0;
        std::size_t result = 0;
        int code = -1;
    } seen;
    module.recorder().set_filter([&seen](std::string_view raw) {
        seen.largest = std::max(seen.largest, raw.size());
        if (is_result(raw)) {
            seen.result = raw.size();
            seen.code = response_code_of(raw);
        }
        return raw.size() <= kept_message_bytes;
    });
    // Memory the test freed stays resident and would serve the child's first allocations unseen.
    ::malloc_trim(0);
    const auto child = test_peers::run_in_child([&] {
        const auto record = call(module);
        json report{{"returned", record.returned}, {"ms", record.took.count()},   {"cpu_ns", record.cpu.count()},
                    {"largest", seen.largest},     {"result_bytes", seen.result}, {"response_code", seen.code}};
        for (const auto type : result_types) {
            if (const auto result = record.only(type)) {
                report["result"] = *result;
            }
        }
        const auto reasons = record.log_texts(0);
        report["reason"] = reasons.empty() ? "" : reasons.front();
        return report.dump();
    });
    // The filter refers to the local above and must be gone before any return.
    module.recorder().set_filter({});
    measured_call outcome;
    outcome.completed = child.completed;
    // Without a report there is nothing to parse; the defaults stay, with -1 as the return value
    // and no peak.
    if (!child.completed) {
        return outcome;
    }
    const auto report = json::parse(child.result);
    outcome.returned = report.at("returned");
    outcome.result = report.value("result", json());
    outcome.result_bytes = report.at("result_bytes");
    outcome.response_code = report.at("response_code");
    outcome.largest_message = report.at("largest");
    outcome.reason = report.at("reason");
    outcome.took = std::chrono::milliseconds(report.at("ms").get<std::int64_t>());
    outcome.cpu = std::chrono::nanoseconds(report.at("cpu_ns").get<std::int64_t>());
    outcome.peak_bytes = child.peak_growth_bytes;
    return outcome;
}

}  // namespace tarvolin::monitoring_modules::reliability
