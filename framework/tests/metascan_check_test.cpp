/*
 * Runs meta scans and checks through a recording_module and judges them by the messages they
 * leave: log lines, progress and results. A run's own log is found by the logger number that wrote
 * its version line, because the module's lines arrive in the same stream. The two kinds differ in
 * how they fail. An exception derived from std::exception in a meta scan's work becomes an error
 * result, while a check lets whatever was raised reach the caller and sends nothing.
 */
#include "blocks.hpp"
#include "recording_module.hpp"

#include <libzorihelper/sensor_data_wrapper.hpp>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::framework_test {
namespace {

using lines = std::vector<std::string>;

// The version lines are the first that a run's logger writes, so they double as the key for
// finding that logger.
const std::string metascan_version = "Initialize: test_metascan version is: 1.2.3";
const std::string check_version = "Initialize: test_check version is: 1.2.3";

// The logger numbers of the lines with this text.
std::set<nlohmann::json> loggers_writing(const recording_module& module, const std::string& text) {
    // A set counts a logger once however often it wrote the text, so its size is the number of
    // different loggers.
    std::set<nlohmann::json> loggers;
    for (const auto& message : module.of_type("log")) {
        if (message.json["text"] == text) {
            loggers.insert(message.json["logger"]);
        }
    }
    return loggers;
}

// The severities of the lines with this text, in order.
std::vector<int> severities_of(const recording_module& module, const std::string& text) {
    // Repeats are kept. Comparing the result with a vector holding a single 7 therefore also
    // proves that the line was written exactly once.
    std::vector<int> severities;
    for (const auto& message : module.of_type("log")) {
        if (message.json["text"] == text) {
            severities.push_back(message.json["severity"]);
        }
    }
    return severities;
}

// The lines of the logger that wrote `first`, starting with it.
lines lines_after(const recording_module& module, const std::string& first) {
    const auto loggers = loggers_writing(module, first);
    // With no logger or several the answer is empty, so a comparison fails instead of using an
    // arbitrary one. After two meta scans, for example, two loggers have written the version line
    // and this returns nothing.
    return loggers.size() == 1 ? module.lines_of_logger(*loggers.begin()) : lines{};
}

TEST(metascan, a_good_meta_scan_logs_its_version_and_progress_and_sends_its_own_result) {
    recording_module module;
    // The sensor id comes first and the request id second, as the progress message below shows
    // with 12 and 7.
    ASSERT_EQ(module.meta_scan(12, 7, test_block("test_metascan").serialize()), 0);
    EXPECT_EQ(lines_after(module, metascan_version), (lines{metascan_version, "Initializing Redfish connection"}));
    EXPECT_EQ(severities_of(module, metascan_version), std::vector<int>{7});
    EXPECT_EQ(severities_of(module, "Initializing Redfish connection"), std::vector<int>{7});
    const auto progress = module.of_type("metascan_progress");
    ASSERT_EQ(progress.size(), 1U);
    EXPECT_EQ(progress[0].json["sensor_id"], 12);
    EXPECT_EQ(progress[0].json["request_id"], 7);
    EXPECT_EQ(progress[0].json["progress"], 33);
    // The progress message carries the translatable form of the text, while the log line above
    // holds plain English.
    EXPECT_EQ(progress[0].json["text"], redfish::i18n_strings::metascan_initializing().transport_form);
    const auto results = module.of_type("meta_scan_result");
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].json["response_code"], 0);
    EXPECT_EQ(results[0].json["entries"].size(), 1U);
}

TEST(metascan, an_exception_from_work_becomes_an_error_result_with_code_5) {
    for (const auto& failure : caught_failures()) {
        SCOPED_TRACE(failure.work);
        // A new module for each failure keeps the counts of one result and one logger valid.
        recording_module module;
        // The call still returns 0, since the failure is reported to the host in the result and
        // not by the return value.
        ASSERT_EQ(module.meta_scan(12, 7, test_block("test_metascan", failure.work).serialize()), 0);
        EXPECT_EQ(lines_after(module, metascan_version), (lines{metascan_version, failure.logged}));
        const auto results = module.of_type("meta_scan_result");
        ASSERT_EQ(results.size(), 1U);
        EXPECT_EQ(results[0].json["sensor_id"], 12);
        EXPECT_EQ(results[0].json["request_id"], 7);
        EXPECT_EQ(results[0].json["response_code"], 5);
        // The logged text only has to occur within the message text, whereas the transport form
        // must match exactly.
        EXPECT_NE(results[0].json["message"]["text"].get<std::string>().find(failure.logged), std::string::npos);
        EXPECT_EQ(results[0].json["message"]["transport"], failure.transport) << "built for the exception's type";
        EXPECT_EQ(severities_of(module, failure.logged), std::vector<int>{7});
        EXPECT_TRUE(module.of_type("metascan_progress").empty());
    }
}

// An int is not derived from std::exception, so it passes the conversion into an error result and
// reaches the caller. The version line has been written by then and stays the only one.
TEST(metascan, a_value_that_is_no_std_exception_passes_unanswered) {
    recording_module module;
    EXPECT_THROW(module.meta_scan(1, 1, test_block("test_metascan", "int").serialize()), int);
    EXPECT_EQ(lines_after(module, metascan_version), lines{metascan_version});
    EXPECT_TRUE(module.of_type("meta_scan_result").empty());
}

TEST(metascan, every_call_gets_a_fresh_logger_apart_from_the_module_log) {
    recording_module module;
    ASSERT_EQ(module.meta_scan(1, 1, test_block("test_metascan").serialize()), 0);
    ASSERT_EQ(module.meta_scan(1, 2, test_block("test_metascan").serialize()), 0);
    const auto loggers = loggers_writing(module, metascan_version);
    EXPECT_EQ(loggers.size(), 2U);
    // The begin line is written by the module's own logger, which must not be one of the two that
    // the meta scans used.
    EXPECT_FALSE(loggers.contains(*loggers_writing(module, "### Begin execute_meta_scan ###").begin()));
}

TEST(metascan, the_constructor_keeps_both_ids) {
    recording_module module;
    // The bytes need a name of their own because the wrapper is given only a pointer and a length.
    const std::string bytes = test_block("test_metascan").serialize();
    const zh::settings::sensor_data_wrapper wrapper(bytes.data(), static_cast<unsigned>(bytes.size()));
    // The constructor takes the request id before the sensor id, the reverse of meta_scan.
    // Different numbers make a mix-up visible.
    const test_metascan metascan(module.instance->container, 7, 12, test_metascan_settings(wrapper));
    EXPECT_EQ(metascan.request_id(), 7U);
    EXPECT_EQ(metascan.sensor_id(), 12);
}

// Settings are read before the meta scan is built, outside the part that turns exceptions into
// results. The error therefore reaches the caller, with no version line and no result.
TEST(metascan, a_settings_error_leaves_before_any_object_exists) {
    recording_module module;
    auto block = test_block("test_metascan");
    block.erase("host");
    EXPECT_ANY_THROW(module.meta_scan(1, 1, block.serialize()));
    EXPECT_TRUE(loggers_writing(module, metascan_version).empty());
    EXPECT_TRUE(module.of_type("meta_scan_result").empty());
}

class other_metascan final : public zh::metascans::metascan_base<test_metascan_settings> {
public:
    using metascan_base::metascan_base;
    // Throws an int so that using this class by mistake cannot go unnoticed: the call would throw
    // instead of returning 0.
    void work() override { throw 7; }
};

TEST(registration, a_repeated_name_keeps_its_first_registration) {
    recording_module module;
    // The name is taken already. The call is accepted without an exception but has no effect, so
    // the scan below still runs the first class.
    module.instance->dispatcher->register_meta_as<other_metascan>("test_metascan");
    module.instance->dispatcher->register_check_as<test_check>("test_metascan_check");
    EXPECT_EQ(module.meta_scan(1, 1, test_block("test_metascan").serialize()), 0);
    EXPECT_EQ(module.of_type("meta_scan_result").size(), 1U);
    EXPECT_EQ(module.instance->dispatcher->metas.size(), 1U);
    EXPECT_EQ(module.instance->dispatcher->checks.size(), 2U);
}

TEST(check, a_good_check_logs_its_version_and_sends_its_result) {
    recording_module module;
    ASSERT_EQ(module.check(5, test_block("test_check").serialize()), 0);
    EXPECT_EQ(lines_after(module, check_version), lines{check_version});
    EXPECT_EQ(severities_of(module, check_version), std::vector<int>{7});
    const auto results = module.of_type("check_result");
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].json["check_id"], 5);
    EXPECT_EQ(results[0].json["success"], true);
    // Back at zero, the counter shows that the check object does not outlive the call.
    EXPECT_EQ(live_checks, 0);
}

// A check has no counterpart to the error result with code 5. The counter must be zero here too,
// which shows that the object is destroyed while the exception passes through.
TEST(check, whatever_work_raises_passes_after_the_check_is_destroyed) {
    for (const char* work : {"std", "i18n", "int"}) {
        SCOPED_TRACE(work);
        recording_module module;
        EXPECT_ANY_THROW(module.check(5, test_block("test_check", work).serialize()));
        EXPECT_EQ(live_checks, 0);
        EXPECT_TRUE(module.of_type("check_result").empty()) << "the template sends nothing";
        EXPECT_EQ(lines_after(module, check_version), lines{check_version}) << "nor logs the error";
    }
}

TEST(check, check_log_writes_at_the_given_severity_or_7) {
    recording_module module;
    const std::string bytes = test_block("test_check").serialize();
    const zh::settings::sensor_data_wrapper wrapper(bytes.data(), static_cast<unsigned>(bytes.size()));
    // Built directly, without the dispatcher, because the test has to call check_log on the object
    // itself.
    test_check check(module.instance->container, 9, test_check_settings(wrapper));
    EXPECT_EQ(check.check_id(), 9);
    // Drops whatever construction has logged, so that the count of two below covers just the two
    // calls.
    module.recorder.clear();
    check.check_log("plain");
    check.check_log("urgent", liblog::severity::emergency);
    const auto logs = module.of_type("log");
    ASSERT_EQ(logs.size(), 2U);
    EXPECT_EQ(logs[0].json["severity"], 7);
    // Severity emergency is sent as 0, while the call without a severity is sent as 7.
    EXPECT_EQ(logs[1].json["severity"], 0);
    EXPECT_EQ(logs[1].json["text"], "urgent");
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::framework_test
