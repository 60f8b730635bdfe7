#pragma once

#include <module_harness/message_recorder.hpp>

#include <map>
#include <ostream>
#include <string>
#include <utility>

namespace tarvolin::monitoring_modules::host_cli {

// Shows the module's messages as they arrive: as received (--json) or as a readable summary,
// with the module's log lines when asked for (--log) and its error lines on stderr regardless.
class message_printer final {
public:
    message_printer(std::ostream& out, std::ostream& err, bool json, bool show_logs,
                    std::string kind);

    // A channel the host named in the settings block, before the module announces any.
    void know_channel(int sensor_id, int channel_id, std::string name);
    void print(const module_harness::recorded_message& message);
    // A line of the host's own (which call comes next); summary only.
    void note(const std::string& line);

private:
    using json = nlohmann::json;
    void print_log(const json& message);
    void print_module_information(const json& message);
    void print_dynamic_channel(const json& message);
    void print_sensor_scan_result(const json& message);
    void print_meta_scan_result(const json& message);
    void print_progress(const json& message);
    void print_check_result(const json& message);
    std::string channel_name(int sensor_id, int channel_id) const;

    std::ostream& out_;
    std::ostream& err_;
    bool json_;
    bool show_logs_;
    std::string kind_;
    std::map<std::pair<int, int>, std::string> channel_names_;
};

}  // namespace tarvolin::monitoring_modules::host_cli
