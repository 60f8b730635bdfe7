/*
 * Drives the loaded module library against a fake Redfish server and returns the JSON messages
 * that an exported call sent. The constructor starts the server before it initialises the library
 * with the recorder's callback. Settings blocks made here point at that server. The operations go
 * through call(), which clears the old records, runs the export and keeps its messages in last,
 * where the result is then looked up by type.
 */
#include "module_with_server.hpp"

#include <utility>

#include <gtest/gtest.h>

#include "recorded_messages.hpp"

namespace tarvolin::monitoring_modules::redfish::testing {

namespace {

constexpr auto USER = "monitor";
namespace keys = module_harness::setting_keys;

}  // namespace

module_with_server::module_with_server(const std::filesystem::path& tree, std::string password,
                                       std::uint64_t module_id)
    : password(std::move(password)), library(REDFISH_MODULE_PATH) {
    fake_redfish::server_options options;
    options.tree = tree;
    // Needs the member: the parameter of the same name hides it and has already been moved from.
    options.credentials = fake_redfish::basic_credentials{USER, this->password};
    server = std::make_unique<fake_redfish::fake_redfish_server>(options);
    // Zero means success. A failure is not raised here but only leaves the flag false.
    initialised = library.initialize_module(module_id, recorder.callback()) == 0;
}

module_with_server::~module_with_server() {
    // Cleanup is paired with a successful initialisation and skipped otherwise.
    if (initialised) {
        library.cleanup_module();
    }
}

module_harness::settings_block module_with_server::block(const std::string& kind) const {
    auto block = module_harness::default_block(kind);
    // Uses the port of the running server, so the block belongs to this instance. The user and
    // password are the ones the server was given.
    block.set(keys::protocol, "http")
        .set(keys::port, std::to_string(server->port()))
        .set(keys::user, USER)
        .set_secret(keys::password, password);
    return block;
}

module_harness::settings_block module_with_server::sensor_block(
    const std::string& kind, const std::map<std::string, std::string>& entry_settings) const {
    auto sensor = block(kind);
    for (const auto& [key, value] : entry_settings) {
        // Applied last, so an entry's value replaces one already set under the same key.
        sensor.set(key, value);
    }
    return sensor;
}

void module_with_server::call(const std::function<int()>& export_call, int expected_return) {
    // Clearing both records first limits them to this one call. A wrong return value is reported
    // without stopping, and the messages are still collected.
    recorder.clear();
    server->clear_log();
    EXPECT_EQ(export_call(), expected_return);
    last = recorder.take();
}

nlohmann::json module_with_server::single(const std::string& type) const {
    const auto found = of_type(last, type);
    EXPECT_EQ(found.size(), 1U) << type;
    // With several matches the first is returned after the failure is reported; with none, a null
    // value takes the place of an invalid front().
    return found.empty() ? nlohmann::json{} : found.front();
}

nlohmann::json module_with_server::check(int check_id, const module_harness::settings_block& settings) {
    call([&] { return library.execute_check(check_id, settings.serialize()); });
    return single("check_result");
}

nlohmann::json module_with_server::metascan(int sensor_id, unsigned request_id,
                                            const module_harness::settings_block& settings) {
    call([&] { return library.execute_meta_scan(sensor_id, request_id, settings.serialize()); });
    return single("meta_scan_result");
}

std::vector<nlohmann::json> module_with_server::create(int sensor_id, const module_harness::settings_block& settings,
                                                       int expected_return) {
    call([&] { return library.create_sensor_instance(sensor_id, settings.serialize()); }, expected_return);
    // Unlike the other operations this returns a list, since a sensor may announce several
    // channels or none. The expected return value lets a test cover a creation that fails.
    return of_type(last, "dynamic_channel");
}

nlohmann::json module_with_server::scan(int sensor_id) {
    call([&] { return library.execute_sensor_scan(sensor_id); });
    return single("sensor_scan_result");
}

void module_with_server::destroy(int sensor_id) {
    call([&] { return library.destroy_sensor_instance(sensor_id); });
    const auto lines = log_lines(last, "sensor");
    // Guards the back() below. Being fatal, it leaves this method only, and the calling test
    // carries on.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "#################### Cleaning Up  ####################");
}

}  // namespace tarvolin::monitoring_modules::redfish::testing
