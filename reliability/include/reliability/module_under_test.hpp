#pragma once

#include <fake_redfish/fake_redfish_server.hpp>
#include <module_harness/message_recorder.hpp>
#include <module_harness/module_library.hpp>
#include <module_harness/settings_block.hpp>

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::monitoring_modules::reliability {

// The three sensor families of the module, each a sensor kind with its meta-scan.
enum class family { power_supply, system_health, virtual_disk };
inline constexpr std::array<family, 3> families{family::power_supply, family::system_health,
                                                family::virtual_disk};
std::string family_name(family f);
std::string sensor_kind(family f);
std::string metascan_kind(family f);

// Our own Redfish tree, testing/trees/small.
std::filesystem::path small_tree();
// Every tree of the mockup folder (MODULE_MOCKUP_DIR): a folder two levels down that holds a
// service root, in order of their paths; none where the folder is absent.
std::vector<std::filesystem::path> mockup_trees();

// What the module sent during one export call, and what the call returned.
struct call_record {
    int returned = -1;
    std::vector<module_harness::recorded_message> messages;
    // Wall-clock time.
    std::chrono::milliseconds took{0};
    // The CPU time of the calling thread, on which the module does all of a call's work (the
    // server's is on threads of its own): load on the machine leaves it alone.
    std::chrono::nanoseconds cpu{0};
    // The wall-clock time the calling thread spent neither running nor queued to run: waiting for
    // the server, a time-out or a lock. A call that waited for the request time-out shows it here
    // however busy the machine.
    std::chrono::nanoseconds blocked{0};

    std::vector<nlohmann::json> of_type(std::string_view type) const;
    // The one message of the type; nullopt when there is none or more than one.
    std::optional<nlohmann::json> only(std::string_view type) const;
    // The texts of the log lines, all or of one severity.
    std::vector<std::string> log_texts(int severity = -1) const;
};

struct server_credentials {
    std::string user = "reliability";
    std::string password = "reliability-password";
};

// The built module loaded with dlopen and initialised with a recording callback, and the fake
// Redfish server on a tree, with Basic credentials. The module is cleaned up on destruction.
class module_under_test final {
public:
    explicit module_under_test(std::filesystem::path tree = small_tree(), server_credentials credentials = {});
    ~module_under_test();
    module_under_test(const module_under_test&) = delete;
    module_under_test& operator=(const module_under_test&) = delete;

    fake_redfish::fake_redfish_server& server() { return *server_; }
    const module_harness::module_library& library() const { return library_; }
    module_harness::message_recorder& recorder() { return recorder_; }
    const server_credentials& credentials() const { return credentials_; }

    // A block of the kind that reaches the fake server over HTTP with the server's credentials.
    module_harness::settings_block block(std::string_view kind) const;
    // A sensor block of the family with the settings of entry `index` of the family's meta-scan.
    module_harness::settings_block sensor_block(family f, std::size_t index = 0);

    // One export call; the recorder and the server's log are emptied first.
    call_record call(const std::function<int(const module_harness::module_library&)>& export_call);
    call_record check(int check_id);
    call_record check(int check_id, const module_harness::settings_block& block);
    call_record metascan(family f, int sensor_id = 1, unsigned request_id = 1);
    call_record metascan(int sensor_id, unsigned request_id, const module_harness::settings_block& block);
    call_record create(int sensor_id, const module_harness::settings_block& block);
    call_record scan(int sensor_id);
    call_record destroy(int sensor_id);

private:
    server_credentials credentials_;
    module_harness::module_library library_;
    module_harness::message_recorder recorder_;
    std::unique_ptr<fake_redfish::fake_redfish_server> server_;
    bool initialised_ = false;
};

}  // namespace tarvolin::monitoring_modules::reliability
