#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace tarvolin::monitoring_modules::bench_support {

// Where the module's requests go and with which credentials.
struct connection {
    std::uint16_t port = 80;
    std::string user;
    std::string password;
};

// The settings block of a kind as a host sends it to this module: plain HTTP to 127.0.0.1 on the
// connection's port, every key of the kind's meta-scan group, the entry's settings over them, and
// logging as given.
std::string settings_block_for(const std::string& kind, const std::map<std::string, std::string>& entry_settings,
                               bool logging, const connection& to = {});

// "power_supply_metascan" for "power_supply_sensor".
std::string metascan_of(const std::string& sensor_kind);

}  // namespace tarvolin::monitoring_modules::bench_support
