/*
 * Drives the built module against a fake Redfish server and records what each export call sends,
 * returns and costs. The constructor loads the library, starts the server and initialises the
 * module with the recorder's callback; the settings blocks are then made from the server's port
 * and the shared credentials. The check, meta-scan, create, scan and destroy methods go through
 * one call method, which empties the recorder and the server's log first, so a record covers a
 * single call and the server's log must be read before the next one.
 */
#include <reliability/module_under_test.hpp>

#include <module_harness/exceptions.hpp>
#include <test_peers/thread_stopwatch.hpp>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tarvolin::monitoring_modules::reliability {

namespace keys = module_harness::setting_keys;
using nlohmann::json;

namespace {

constexpr std::uint64_t module_id = 0x5e11ab1e;

}  // namespace

std::string family_name(family f) {
    switch (f) {
        case family::power_supply:
            return "power_supply";
        case family::system_health:
            return "system_health";
        case family::virtual_disk:
            return "virtual_disk";
    }
    // Reached only by a value cast from outside the enumeration, as each family returns above.
    throw std::invalid_argument("no such family");
}

std::string sensor_kind(family f) {
    return family_name(f) + "_sensor";
}

std::string metascan_kind(family f) {
    return family_name(f) + "_metascan";
}

std::filesystem::path small_tree() {
    return std::filesystem::path(RELIABILITY_SOURCE_DIR) / "testing/trees/small";
}

std::vector<std::filesystem::path> mockup_trees() {
    namespace fs = std::filesystem;
    std::vector<fs::path> trees;
    const fs::path folder(MODULE_MOCKUP_DIR);
    // An absent folder gives an empty list, where the directory iterator would throw.
    if (!fs::is_directory(folder)) {
        return trees;
    }
    for (const auto& source : fs::directory_iterator(folder)) {
        if (!source.is_directory()) {
            continue;
        }
        for (const auto& tree : fs::directory_iterator(source.path())) {
            // Also passes over a plain file at this level, since no index.json can lie below it.
            if (fs::exists(tree.path() / "index.json")) {
                trees.push_back(tree.path());
            }
        }
    }
    // Directory iteration has no specified order; sorting gives the same sequence on each run.
    std::sort(trees.begin(), trees.end());
    return trees;
}

std::vector<json> call_record::of_type(std::string_view type) const {
    std::vector<json> found;
    for (const auto& message : messages) {
        if (message.type() == type) {
            found.push_back(message.json);
        }
    }
    return found;
}

// Two messages of the type give the same nullopt as none, so a caller that must tell them apart
// uses of_type().
std::optional<json> call_record::only(std::string_view type) const {
    auto found = of_type(type);
    if (found.size() != 1) {
        return std::nullopt;
    }
    return std::move(found.front());
}

std::vector<std::string> call_record::log_texts(int severity) const {
    std::vector<std::string> texts;
    for (const auto& line : of_type("log")) {
        // Any negative severity selects all lines, because 0 is a severity of its own.
        if (severity < 0 || line.at("severity") == severity) {
            texts.push_back(line.at("text").get<std::string>());
        }
    }
    return texts;
}

module_under_test::module_under_test(std::filesystem::path tree, server_credentials credentials)
    : credentials_(std::move(credentials)), library_(REDFISH_MODULE_PATH) {
    fake_redfish::server_options options;
    options.tree = std::move(tree);
    // The server gets the same pair that block() writes into the settings, so the two agree unless
    // a test changes a block.
    options.credentials = fake_redfish::basic_credentials{credentials_.user, credentials_.password};
    server_ = std::make_unique<fake_redfish::fake_redfish_server>(std::move(options));
    if (library_.initialize_module(module_id, recorder_.callback()) != 0) {
        throw module_harness::exceptions::harness_error("InitializeModule refused the module");
    }
    initialised_ = true;
}

// The body runs before the members are destroyed, so during the clean-up the library is still
// loaded and the recorder and the server still exist.
module_under_test::~module_under_test() {
    if (initialised_) {
        library_.cleanup_module();
    }
}

module_harness::settings_block module_under_test::block(std::string_view kind) const {
    auto block = module_harness::default_block(std::string(kind));
    block.set(keys::protocol, "http")
        .set(keys::port, std::to_string(server_->port()))
        .set(keys::user, credentials_.user)
        .set_secret(keys::password, credentials_.password);
    return block;
}

// Runs a real meta-scan, which replaces the recorder's messages and the server's log; read those
// of an earlier call first. The entry's settings are laid over a default sensor block that already
// points at the fake server.
module_harness::settings_block module_under_test::sensor_block(family f, std::size_t index) {
    const auto found = metascan(f);
    const auto result = found.only("meta_scan_result");
    // With one entry, index 0 passes (1 <= 0 is false) and index 1 throws (1 <= 1).
    if (!result || result->at("response_code") != 0 || result->at("entries").size() <= index) {
        throw module_harness::exceptions::harness_error("the " + metascan_kind(f) + " found no entry " +
                                                        std::to_string(index));
    }
    auto sensor = block(sensor_kind(f));
    for (const auto& [key, value] : result->at("entries").at(index).at("settings").items()) {
        sensor.set(key, value.get<std::string>());
    }
    return sensor;
}

call_record module_under_test::call(const std::function<int(const module_harness::module_library&)>& export_call) {
    recorder_.clear();
    server_->clear_log();
    call_record record;
    // Started after the clearing and read before the messages are taken, so neither counts towards
    // the call. It must be read on the thread that makes the call.
    const test_peers::thread_stopwatch clock;
    record.returned = export_call(library_);
    const auto times = clock.read();
    // The cast cuts off fractions: a call of 0.9 ms is recorded as 0 ms.
    record.took = std::chrono::duration_cast<std::chrono::milliseconds>(times.wall);
    record.cpu = times.running;
    record.blocked = times.blocked();
    record.messages = recorder_.take();
    return record;
}

call_record module_under_test::check(int check_id) {
    return check(check_id, block("redfish_check"));
}

call_record module_under_test::check(int check_id, const module_harness::settings_block& settings) {
    // Serialised outside the lambda, so that the cost of building the text is not measured as the
    // module's.
    const auto bytes = settings.serialize();
    return call([&](const auto& library) { return library.execute_check(check_id, bytes); });
}

call_record module_under_test::metascan(family f, int sensor_id, unsigned request_id) {
    return metascan(sensor_id, request_id, block(metascan_kind(f)));
}

call_record module_under_test::metascan(int sensor_id, unsigned request_id,
                                        const module_harness::settings_block& settings) {
    const auto bytes = settings.serialize();
    return call([&](const auto& library) { return library.execute_meta_scan(sensor_id, request_id, bytes); });
}

call_record module_under_test::create(int sensor_id, const module_harness::settings_block& settings) {
    const auto bytes = settings.serialize();
    return call([&](const auto& library) { return library.create_sensor_instance(sensor_id, bytes); });
}

// Takes no block: the sensor is the one that create() set up earlier under this id.
call_record module_under_test::scan(int sensor_id) {
    return call([&](const auto& library) { return library.execute_sensor_scan(sensor_id); });
}

call_record module_under_test::destroy(int sensor_id) {
    return call([&](const auto& library) { return library.destroy_sensor_instance(sensor_id); });
}

}  // namespace tarvolin::monitoring_modules::reliability
