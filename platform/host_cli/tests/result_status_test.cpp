#include "result_status.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace host_cli = tarvolin::monitoring_modules::host_cli;
using nlohmann::json;

TEST(carries_error, tells_error_results_from_readings_and_other_messages) {
    const json drive_failed = {{"transport", "#:error.drive_failed[Bay 3,EXD0000104,Warning]"},
                               {"text", "The status of Bay 3 with serial number EXD0000104 is Warning."}};
    struct case_t {
        const char* name;
        json message;
        bool error;
    };
    const case_t cases[] = {
        {"meta-scan ok", {{"type", "meta_scan_result"}, {"response_code", 0}}, false},
        {"meta-scan failed", {{"type", "meta_scan_result"}, {"response_code", 5}}, true},
        {"meta-scan without response code", {{"type", "meta_scan_result"}}, true},
        {"meta-scan response code as text", {{"type", "meta_scan_result"}, {"response_code", "0"}}, true},
        {"scan ok", {{"type", "sensor_scan_result"}, {"response_code", 0}, {"error_code", 0}}, false},
        {"scan naming a drive at fault",
         {{"type", "sensor_scan_result"}, {"response_code", 0}, {"error_code", 0}, {"message", drive_failed}},
         false},
        {"scan failed", {{"type", "sensor_scan_result"}, {"response_code", 3}, {"error_code", 0}}, true},
        {"scan with an error code only",
         {{"type", "sensor_scan_result"}, {"response_code", 0}, {"error_code", 7}},
         true},
        {"scan without error code", {{"type", "sensor_scan_result"}, {"response_code", 0}}, true},
        {"scan response code fractional",
         {{"type", "sensor_scan_result"}, {"response_code", 0.5}, {"error_code", 0}},
         true},
        {"check not succeeded, judged by the check's own rule",
         {{"type", "check_result"}, {"check_id", 1}, {"success", false}},
         false},
        {"log line of severity 0", {{"type", "log"}, {"severity", 0}, {"response_code", 5}}, false},
        {"message without type", {{"response_code", 5}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host_cli::carries_error(c.message), c.error) << c.message.dump();
    }
}
