#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <fake_redfish/fake_redfish_server.hpp>
#include <module_harness/message_recorder.hpp>
#include <module_harness/module_library.hpp>
#include <module_harness/settings_block.hpp>

namespace tarvolin::monitoring_modules::redfish::testing {

// The built module loaded with dlopen and initialised, and the fake server on one tree asking
// for the user "monitor" and the given password. A family's tests add their own calls on top.
class module_with_server {
public:
    module_with_server(const std::filesystem::path& tree, std::string password, std::uint64_t module_id);
    ~module_with_server();

    module_with_server(const module_with_server&) = delete;
    module_with_server& operator=(const module_with_server&) = delete;

    // A block of the kind that reaches the server: plain HTTP to its port, its user and password.
    module_harness::settings_block block(const std::string& kind) const;
    // The block of a sensor kind with the settings of a meta-scan entry.
    module_harness::settings_block sensor_block(const std::string& kind,
                                                const std::map<std::string, std::string>& entry_settings) const;

    // Runs one export call and expects its return value; afterwards `last` holds what it sent and
    // the server's log only its requests.
    void call(const std::function<int()>& export_call, int expected_return = 0);

    // The one message of the type the last call sent (a test failure when not exactly one);
    // null when there is none.
    nlohmann::json single(const std::string& type) const;

    nlohmann::json check(int check_id, const module_harness::settings_block& settings);
    nlohmann::json metascan(int sensor_id, unsigned request_id, const module_harness::settings_block& settings);
    // The channel announcements of the creation.
    std::vector<nlohmann::json> create(int sensor_id, const module_harness::settings_block& settings,
                                       int expected_return = 0);
    nlohmann::json scan(int sensor_id);
    // Destroys the sensor and expects the clean-up banner as its last sensor log line.
    void destroy(int sensor_id);

    std::vector<std::string> requested() const { return server->requested_paths(); }

    const std::string password;
    module_harness::module_library library;
    module_harness::message_recorder recorder;
    std::unique_ptr<fake_redfish::fake_redfish_server> server;
    std::vector<module_harness::recorded_message> last;
    bool initialised = false;
};

}  // namespace tarvolin::monitoring_modules::redfish::testing
