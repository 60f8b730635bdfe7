#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvolin::monitoring_modules::host_cli {

enum class command { help, info, check, metascan, sensor };

// Everything the command line says. Settings are kept in the order given; later ones win.
struct options {
    command what = command::help;
    std::string kind;  // as given; empty for info, and for a check without a kind
    std::optional<std::string> module_path;
    std::optional<std::string> settings_file;
    std::vector<std::pair<std::string, std::string>> settings;
    std::optional<std::string> path;  // the first field of the kind's meta-scan group
    std::vector<std::string> unset;
    std::vector<std::pair<int, std::string>> channels;
    std::optional<std::string> password_file;
    std::optional<std::string> proxy_password_file;
    bool json = false;
    bool log = false;
    bool load_languages = false;
    unsigned scans = 1;
    std::uint64_t module_id = 1;
    int sensor_id = 1;
    unsigned request_id = 1;
    int check_id = 1;
};

// Throws exceptions::usage_error.
options parse_command_line(const std::vector<std::string>& arguments);

const char* usage_text();

}  // namespace tarvolin::monitoring_modules::host_cli
