/*
 * Runs the monitoring module inside the calling process, with its REST requests answered from
 * memory. The constructor registers a host side under a fresh module id, creates the module with a
 * callback, swaps its REST factory and hands it to an adapter. Scans and meta-scans go through the
 * adapter; the module reports through the callback, which finds the host side by id and stores the
 * text. The calling method then checks that text, and the last_ methods parse it.
 */
#include <bench_support/in_process_module.hpp>

#include <libzorihelper/module/module_instance_adapter.hpp>
#include <redfish_module/zori_module_redfish.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <typeindex>
#include <utility>

namespace tarvolin::monitoring_modules::bench_support {

namespace {

using rest_factory = std::function<std::unique_ptr<libresthelper::rest_interface>(libresthelper::settings)>;

// Only grows, and atomically, so modules created on different threads do not share a registry key.
std::atomic<std::uint64_t> next_module_id{1};


// Looks only at the start of the message instead of parsing it, so it relies on type being the
// first member, written without spaces. The closing quote is compared too: a type of
// meta_scan_result_x does not match meta_scan_result.
bool starts_with_type(const char* data, unsigned size, std::string_view type) {
    const std::string_view message{data, size};
    constexpr std::string_view prefix = R"({"type":")";
    return message.starts_with(prefix) && message.substr(prefix.size()).starts_with(type) &&
           message.substr(prefix.size() + type.size()).starts_with("\"");
}

}  // namespace

namespace {

// The host sides by module id. Namespace-scope, so that it outlives every module, also modules
// kept in function-local statics.
std::mutex registry_mutex;
std::map<std::uint64_t, in_process_module::host_side*> registry;

}  // namespace

// What the host keeps of the messages: only the last result of each kind, so that the host's own
// work stays out of the figures.
struct in_process_module::host_side {
    std::string scan_result;
    std::string meta_scan_result;

    static void callback(std::uint64_t module_id, void* data, unsigned size) {
        host_side* side = nullptr;
        {
            // Held for the look-up only, so modules do not wait for each other while their texts
            // are copied. A message with an unregistered id is dropped.
            std::lock_guard lock(registry_mutex);
            const auto found = registry.find(module_id);
            if (found == registry.end()) {
                return;
            }
            side = found->second;
        }
        const auto* text = static_cast<const char*>(data);
        if (starts_with_type(text, size, "sensor_scan_result")) {
            side->scan_result.assign(text, size);
        } else if (starts_with_type(text, size, "meta_scan_result")) {
            side->meta_scan_result.assign(text, size);
        }
    }
};

in_process_module::in_process_module(const std::filesystem::path& tree_folder)
    : tree(std::make_shared<tree_bodies>(tree_folder)),
      module_id(next_module_id++),
      host(std::make_unique<host_side>()),
      requests(std::make_shared<request_log>()) {
    {
        // Registered before the module is created, so that a message sent from its constructor
        // already finds the host side.
        std::lock_guard lock(registry_mutex);
        registry[module_id] = host.get();
    }
    auto instance = std::make_unique<ZoriModuleRedfish>(module_id, &host_side::callback);
    // The module registered the libcurl factory; the container keeps the first factory of a type,
    // so that one is taken out before the memory transports' factory goes in.
    instance->container->factories.entries.erase(std::type_index(typeid(rest_factory)));
    // The lambda holds its own shared pointers, so the tree and the log live at least as long as
    // the factory, and the transports it makes share one cache and one log.
    instance->container->factories.add(rest_factory{
        [tree = tree, requests = requests](libresthelper::settings rest_settings) {
            return std::make_unique<memory_transport>(std::move(rest_settings), tree, requests);
        }});
    adapter = std::make_unique<libzorihelper::module::module_instance_adapter>(std::move(instance));
}

in_process_module::~in_process_module() {
    // The adapter goes first, so that a message sent during its shutdown still finds the host
    // side. The id then leaves the registry before host is freed with the other members.
    adapter.reset();
    std::lock_guard lock(registry_mutex);
    registry.erase(module_id);
}

void in_process_module::run_metascan(const std::string& metascan_kind) {
    // The block is built at the first run of a kind and reused, so repeated runs do not pay for
    // building it.
    auto& block = metascan_blocks[metascan_kind];
    if (block.empty()) {
        block = settings_block_for(metascan_kind, {}, true);
    }
    // Emptied first, so that the result of an earlier run cannot pass for this one.
    host->meta_scan_result.clear();
    // Success needs both a zero return value and a zero response code in the stored text, so the
    // message must have arrived when the call returns. The search is textual: it expects no space
    // after the colon and another member after the code.
    if (adapter->execute_meta_scan(1, 1, block.data(), static_cast<unsigned>(block.size())) != 0 ||
        host->meta_scan_result.find(R"("response_code":0,)") == std::string::npos) {
        throw bench_error(metascan_kind + " failed: " + host->meta_scan_result);
    }
}

std::vector<std::map<std::string, std::string>> in_process_module::metascan(const std::string& metascan_kind) {
    run_metascan(metascan_kind);
    std::vector<std::map<std::string, std::string>> entries;
    const auto result = last_meta_scan_result();
    for (const auto& entry : result.at("entries")) {
        entries.push_back(entry.at("settings").get<std::map<std::string, std::string>>());
    }
    return entries;
}

void in_process_module::create_sensor(int sensor_id, const std::string& sensor_kind,
                                      const std::map<std::string, std::string>& entry_settings) {
    const auto block = settings_block_for(sensor_kind, entry_settings, false);
    if (adapter->create_sensor_instance(sensor_id, block.data(), static_cast<unsigned>(block.size())) != 0) {
        throw bench_error(sensor_kind + ": the sensor could not be created");
    }
}

void in_process_module::destroy_sensor(int sensor_id) {
    adapter->destroy_sensor_instance(sensor_id);
}

void in_process_module::scan(int sensor_id) {
    host->scan_result.clear();
    if (adapter->execute_sensor_scan(sensor_id) != 0 ||
        host->scan_result.find(R"("response_code":0,)") == std::string::npos) {
        throw bench_error("scan of sensor " + std::to_string(sensor_id) + " failed: " + host->scan_result);
    }
}

// Parsing is told not to throw: empty or broken text, as before the first scan, gives a discarded
// value, which is_discarded() reports.
nlohmann::json in_process_module::last_scan_result() const {
    return nlohmann::json::parse(host->scan_result, nullptr, false);
}

nlohmann::json in_process_module::last_meta_scan_result() const {
    return nlohmann::json::parse(host->meta_scan_result, nullptr, false);
}

}  // namespace tarvolin::monitoring_modules::bench_support
