// A test double of a module: the nine exports with the message formats of a real module, just
// enough behaviour to exercise a host (the CLI) and the harness. Kinds: "fake_sensor",
// "fake_metascan", "fake_check". Settings it reacts to:
//   fake.fail_scan = "true"       scans answer with an error result (response code 3)
//   fake.scan_log_bytes = N       each scan also writes a sensor log line of N bytes, as a
//                                 real sensor with logging on writes its requests and responses
//   fake.expected_password        the check succeeds only when the Redfish password equals it
//   fake.expected_proxy_password  ... and the proxy password equals this one (both default "")
//   fake.odd_messages = "true"    the check also sends a non-JSON message, one of an unknown type
//                                 and a log line holding a terminal escape sequence
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

// C linkage keeps the plain function name, which a lookup by dlsym needs, and default visibility
// exports it even when the rest is built with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using host_callback = void (*)(std::uint64_t, void*, unsigned);
using json = nlohmann::json;

// What a sensor keeps between calls: the block it was created with, whose settings steer each
// scan, and a counter that makes successive results differ.
struct fake_sensor {
    json block;
    long long scans = 0;
};

struct fake_state {
    bool initialised = false;
    std::uint64_t module_id = 0;
    host_callback callback = nullptr;
    std::map<int, fake_sensor> sensors;

    // Needs a callback, so the exports test initialised before they get here. The bytes belong to
    // a local string and are gone after the call; a host that wants to keep them has to copy them
    // during the callback.
    void send(const json& message) const {
        std::string bytes = message.dump();
        callback(module_id, bytes.data(), static_cast<unsigned>(bytes.size()));
    }

    void log(const std::string& text, int severity = 7) const {
        send({{"type", "log"},
              {"log", "runtime"},
              {"logger", 1},
              {"severity", severity},
              {"text", text}});
    }

    // Unlike log, this names the sensor and gives each one its own logger number: sensor 5 logs as
    // logger 105.
    void sensor_log(int sensor_id, const std::string& text) const {
        send({{"type", "log"},
              {"log", "sensor"},
              {"logger", 100 + sensor_id},
              {"sensor_id", sensor_id},
              {"severity", 7},
              {"text", text}});
    }

    // Leaves module_id as it is, since nothing is sent before InitializeModule has set it again.
    void reset() {
        initialised = false;
        callback = nullptr;
        sensors.clear();
    }

    // Unloading while initialised: a real module cleans up at this point and may still log.
    ~fake_state() {
        // Runs when the library is unloaded and still calls the host, so the callback has to stay
        // usable until dlclose returns. After CleanupModule the flag is false and unloading is
        // silent.
        if (initialised) {
            log("fake module unloaded while initialised");
        }
    }
};

// The one state behind all exports. As a global of the library it starts afresh when the module is
// really unloaded and loaded again.
fake_state state;

// Works only on a block from read_block, which guarantees that "settings" exists and holds
// strings; indexing a const json by an absent key is not allowed.
std::string setting(const json& block, const std::string& key, const std::string& fallback = "") {
    const auto& settings = block["settings"];
    return settings.contains(key) ? settings[key].get<std::string>() : fallback;
}

// The block, or nothing when it is not an object with string settings and secrets.
std::optional<json> read_block(const void* data, unsigned size) {
    if (data == nullptr || size == 0) {
        return std::nullopt;
    }
    // The last argument turns exceptions off: malformed text yields a discarded value, which is
    // not an object and so falls out at the next test.
    json block = json::parse(static_cast<const char*>(data), static_cast<const char*>(data) + size,
                             nullptr, false);
    if (!block.is_object()) {
        return std::nullopt;
    }
    for (const char* member : {"settings", "secrets"}) {
        // Missing members are added empty, so that later readers can index them without asking
        // first.
        if (!block.contains(member)) {
            block[member] = json::object();
        }
        for (const auto& value : block[member]) {
            // One value of another type, such as a number for a port, refuses the whole block. In
            // return the later get<std::string> calls cannot meet a wrong type.
            if (!value.is_string()) {
                return std::nullopt;
            }
        }
    }
    return block;
}

// Logs the begin line and the block with its secrets masked, then the block if it is of `kind`.
std::optional<json> framed_block(const char* operation, const void* data, unsigned size,
                                 const std::string& kind) {
    // Logged before the block is read, so a refused call also leaves its begin line, but no end
    // line.
    state.log(std::string("### Begin ") + operation + " ###");
    auto block = read_block(data, size);
    if (block) {
        // The masking is done on a copy; the caller gets the block with its real secrets, which
        // ExecuteCheck compares.
        json view = *block;
        for (auto& value : view["secrets"]) {
            value = "********";
        }
        state.log(view.dump());
    }
    // A block without a kind yields null here, which differs from any string and is refused as
    // well.
    if (!block || block->value("kind", json()) != kind) {
        state.log("settings block refused: expected kind \"" + kind + "\"", 3);
        return std::nullopt;
    }
    return block;
}

json message(const std::string& transport, const std::string& text) {
    return {{"transport", transport}, {"text", text}};
}

json channel(int id, const std::string& name, const std::string& unit) {
    return {{"id", id}, {"name", name}, {"unit", 8}, {"custom_unit", unit}, {"mode", 1}};
}

}  // namespace

FAKE_EXPORT std::int32_t GetApiLevel() {
    return 6;
}

// Returns 1 for a null callback or a second initialisation, and 0 otherwise.
FAKE_EXPORT int InitializeModule(std::uint64_t module_id, host_callback callback) {
    if (callback == nullptr) {
        return 1;
    }
    if (state.initialised) {
        // Goes to the callback registered first, which stays in force; the new one is dropped.
        state.log("InitializeModule called on already initialized module.");
        return 1;
    }
    state.initialised = true;
    state.module_id = module_id;
    state.callback = callback;
    return 0;
}

// Forgets all sensors and the callback. It also returns 0 when nothing was initialised, so a host
// may call it twice.
FAKE_EXPORT int CleanupModule() {
    state.reset();
    return 0;
}

FAKE_EXPORT void GetModuleInformation(bool load_languages) {
    // There is no return value to carry an error, so an uninitialised module just stays silent.
    if (!state.initialised) {
        return;
    }
    state.log("### Begin get_module_information ###");
    state.send({{"type", "module_information"},
                {"load_languages", load_languages},
                {"document", "{\"Name\":\"fake module\",\"Version\":\"0.0.1\"}"}});
    state.log("### End   get_module_information ###");
}

// Returns 3 before initialisation, 2 for a refused block or an id already in use, and 0 on
// success. The id is tested after the block was logged, so a duplicate still shows up in the log.
FAKE_EXPORT int CreateSensorInstance(int sensor_id, const void* data, unsigned size) {
    if (!state.initialised) {
        return 3;
    }
    const auto block = framed_block("create_sensor_instance", data, size, "fake_sensor");
    if (!block || state.sensors.count(sensor_id) != 0) {
        return 2;
    }
    // Ids of the channels the host already has. Only the others are announced: a block listing id
    // 0 gets a dynamic_channel message for channel 1 alone.
    std::set<int> known;
    for (const auto& entry : block->value("channels", json::array())) {
        if (entry.is_object()) {
            // An entry without an id counts as -1, which matches neither channel.
            known.insert(entry.value("id", -1));
        }
    }
    const json channels[] = {channel(0, "channel.voltage", "V"), channel(1, "channel.load", "W")};
    for (const auto& definition : channels) {
        if (known.count(definition["id"].get<int>()) == 0) {
            state.send(
                {{"type", "dynamic_channel"}, {"sensor_id", sensor_id}, {"channel", definition}});
        }
    }
    // Stored only after the channels were announced; the sensor starts with zero scans.
    state.sensors[sensor_id] = fake_sensor{*block};
    state.log("### End   create_sensor_instance ###");
    return 0;
}

FAKE_EXPORT int ExecuteSensorScan(int sensor_id) {
    if (!state.initialised) {
        return 3;
    }
    const auto found = state.sensors.find(sensor_id);
    if (found == state.sensors.end()) {
        return 2;
    }
    auto& sensor = found->second;
    // Counts failing scans too, so one that fails still raises the value of the next good one.
    ++sensor.scans;
    state.sensor_log(sensor_id, "Enter sensor scan");
    if (const std::string bytes = setting(sensor.block, "fake.scan_log_bytes"); !bytes.empty()) {
        state.sensor_log(sensor_id, std::string(std::stoul(bytes), 'x'));
    }
    if (setting(sensor.block, "fake.fail_scan") == "true") {
        state.send({{"type", "sensor_scan_result"},
                    {"sensor_id", sensor_id},
                    {"response_code", 3},
                    {"error_code", 0},
                    {"message", message("#:fake.error.scan_failed[]", "The fake scan failed.")},
                    {"values", json::array()}});
        // The call itself worked, so it returns 0; the failure travels only in the result message.
        // A host has to look at both.
        return 0;
    }
    // Channel 0 stays at 12 while channel 1 grows with the counter: 10 after the first scan, 20
    // after the second. Destroying and recreating the sensor starts again at 10.
    state.send(
        {{"type", "sensor_scan_result"},
         {"sensor_id", sensor_id},
         {"response_code", 0},
         {"error_code", 0},
         {"message", message("OK", "OK")},
         {"values", {{{"id", 0}, {"value", 12}}, {{"id", 1}, {"value", 10 * sensor.scans}}}}});
    return 0;
}

FAKE_EXPORT int DestroySensorInstance(int sensor_id) {
    if (!state.initialised) {
        return 3;
    }
    // erase returns how many entries it removed, so an unknown id gives 2, as does a second
    // destroy.
    return state.sensors.erase(sensor_id) == 1 ? 0 : 2;
}

// Needs no existing sensor: sensor_id and request_id are only echoed, so that the host can match
// the answers to its request.
FAKE_EXPORT int ExecuteMetaScan(int sensor_id, unsigned request_id, const void* data,
                                unsigned size) {
    if (!state.initialised) {
        return 3;
    }
    const auto block = framed_block("execute_meta_scan", data, size, "fake_metascan");
    if (!block) {
        return 2;
    }
    // The same key scheme that metascan_key in settings_block.cpp produces for the base "fake".
    const auto key = [](const std::string& field) {
        return "fake_metascan_section.fake_metascan_group." + field;
    };
    // Sent ahead of the result, so a host has to cope with other messages before the one it waits
    // for.
    state.send({{"type", "metascan_progress"},
                {"sensor_id", sensor_id},
                {"request_id", request_id},
                {"progress", 50},
                {"text", "#:fake.progress.half[]"}});
    // The second entry holds a non-ASCII letter, so the text has to survive the way through the
    // host as UTF-8.
    const json entries = {
        {{"display", message("Supply 1", "Supply 1")},
         {"settings", {{key("path"), "/redfish/v1/Chassis/1/Power"}, {key("name"), "PSU 1"}}}},
        {{"display", message("Netzteil ü", "Netzteil ü")},
         {"settings", {{key("path"), "/redfish/v1/Chassis/2/Power"}, {key("name"), "Netzteil ü"}}}},
    };
    state.send({{"type", "meta_scan_result"},
                {"sensor_id", sensor_id},
                {"request_id", request_id},
                {"response_code", 0},
                {"message", message("OK", "OK")},
                {"entries", entries}});
    state.log("### End   execute_meta_scan ###");
    return 0;
}

#ifndef FAKE_MODULE_WITHOUT_CHECK
namespace {

constexpr const char* password_key = "redfish_credentials_section.credentials_group.password";
constexpr const char* proxy_password_key = "httpproxy.httpproxygroup.password";

// Relies on read_block in the same way as setting: "secrets" exists and holds strings. An absent
// secret reads as empty.
std::string secret(const json& block, const std::string& key) {
    const auto& secrets = block["secrets"];
    return secrets.contains(key) ? secrets[key].get<std::string>() : std::string{};
}

}  // namespace

// With FAKE_MODULE_WITHOUT_CHECK defined this export is left out, and loading the library through
// module_library ends in missing_export.
FAKE_EXPORT int ExecuteCheck(int check_id, const void* data, unsigned size) {
    if (!state.initialised) {
        return 3;
    }
    const auto block = framed_block("execute_check", data, size, "fake_check");
    if (!block) {
        return 2;
    }
    // Absent keys read as empty on both sides, so a block without passwords and expectations
    // succeeds, while a password nobody expects fails.
    const bool success =
        secret(*block, password_key) == setting(*block, "fake.expected_password") &&
        secret(*block, proxy_password_key) == setting(*block, "fake.expected_proxy_password");
    if (!success) {
        // Wrong credentials do not end the call: the result message below still goes out with
        // success false, and the return value stays 0.
        state.log("fake check: the credentials do not match", 0);
    }
    if (setting(*block, "fake.odd_messages") == "true") {
        std::string garbage = "not json";
        // Bypasses send, which would dump the text as a quoted JSON string and so make it valid
        // JSON.
        state.callback(state.module_id, garbage.data(), static_cast<unsigned>(garbage.size()));
        state.send({{"type", "surprise"}});
        state.log("red \x1b[31m alert\n", 3);
    }
    state.send({{"type", "check_result"}, {"check_id", check_id}, {"success", success}});
    state.log("### End   execute_check ###");
    return 0;
}
#endif
