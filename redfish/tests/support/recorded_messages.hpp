#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <module_harness/message_recorder.hpp>

namespace tarvolin::monitoring_modules::redfish::testing {

// The messages of one type, in sending order.
std::vector<nlohmann::json> of_type(const std::vector<module_harness::recorded_message>& messages,
                                    const std::string& type);

// The texts of the lines of one log ("runtime" or "sensor"), optionally of one severity.
std::vector<std::string> log_lines(const std::vector<module_harness::recorded_message>& messages,
                                   const std::string& log, int severity = -1);

}  // namespace tarvolin::monitoring_modules::redfish::testing
