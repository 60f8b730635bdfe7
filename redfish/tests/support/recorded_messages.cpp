/*
 * Both filters copy what matches and keep the sending order; the log filter first narrows the
 * messages to type "log" and then tests each line. No match gives an empty vector.
 */
#include "recorded_messages.hpp"

namespace tarvolin::monitoring_modules::redfish::testing {

std::vector<nlohmann::json> of_type(const std::vector<module_harness::recorded_message>& messages,
                                    const std::string& type) {
    std::vector<nlohmann::json> found;
    for (const auto& message : messages) {
        if (message.type() == type) {
            found.push_back(message.json);
        }
    }
    return found;
}

std::vector<std::string> log_lines(const std::vector<module_harness::recorded_message>& messages,
                                   const std::string& log, int severity) {
    std::vector<std::string> lines;
    for (const auto& line : of_type(messages, "log")) {
        // A negative severity accepts lines of every severity, so -1 leaves the choice to the log
        // name.
        if (line.at("log") == log && (severity < 0 || line.at("severity") == severity)) {
            lines.push_back(line.at("text"));
        }
    }
    return lines;
}

}  // namespace tarvolin::monitoring_modules::redfish::testing
