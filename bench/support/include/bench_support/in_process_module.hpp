#pragma once

#include <bench_support/memory_transport.hpp>
#include <bench_support/settings_blocks.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules {
namespace libzorihelper::module {
class module_instance_adapter;
}

namespace bench_support {

// A scan, meta-scan or sensor creation that did not give the result a benchmark needs.
class bench_error final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The module class in this process, behind the same adapter that the exports call, with the
// libcurl transport factory of its service container replaced by one that makes memory
// transports over one tree. Everything else (settings blocks, dispatcher, sensors, resource
// client, parsers, messages to the host callback) is the module's own road.
class in_process_module final {
public:
    explicit in_process_module(const std::filesystem::path& tree);
    ~in_process_module();
    in_process_module(const in_process_module&) = delete;
    in_process_module& operator=(const in_process_module&) = delete;

    // Runs the meta-scan and returns the settings of its entries; throws bench_error when the
    // meta-scan failed.
    std::vector<std::map<std::string, std::string>> metascan(const std::string& metascan_kind);
    // The same run with only a cheap check of the result, for timed loops: the block is built once
    // per kind and the result is not parsed.
    void run_metascan(const std::string& metascan_kind);

    // Creates a sensor of the kind from the settings of a meta-scan entry, logging disabled.
    void create_sensor(int sensor_id, const std::string& sensor_kind,
                       const std::map<std::string, std::string>& entry_settings);
    void destroy_sensor(int sensor_id);

    // One scan; throws bench_error when it ended with an error result.
    void scan(int sensor_id);

    // The normalised paths requested since the last take (while recording), and their count.
    std::vector<std::string> take_requests() { return requests->take(); }
    std::size_t request_count() const { return requests->size(); }
    void record_requests(bool on) { requests->set_recording(on); }

    // The last result message of each kind, as the host received it.
    nlohmann::json last_scan_result() const;
    nlohmann::json last_meta_scan_result() const;

    std::shared_ptr<tree_bodies> tree;

    struct host_side;

private:
    std::uint64_t module_id;
    std::unique_ptr<host_side> host;
    std::shared_ptr<request_log> requests;
    std::unique_ptr<libzorihelper::module::module_instance_adapter> adapter;
    std::map<std::string, std::string> metascan_blocks;
};

}  // namespace bench_support
}  // namespace tarvolin::monitoring_modules
