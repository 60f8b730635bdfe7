// The blocks module_host makes and judges, set beside the built module loaded into the test: the
// host fills what the user leaves out from the module's own description, and names a setting at
// fault exactly when the module refuses the block.
#include "block_builder.hpp"
#include "block_checker.hpp"

#include <module_harness/message_recorder.hpp>
#include <module_harness/module_library.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace harness = tarvolin::monitoring_modules::module_harness;
namespace host_cli = tarvolin::monitoring_modules::host_cli;
namespace keys = harness::setting_keys;
using nlohmann::json;

namespace {

host_cli::options command_of(host_cli::command what, std::string kind) {
    host_cli::options parsed;
    parsed.what = what;
    parsed.kind = std::move(kind);
    return parsed;
}

// The block as module_host sends it for the command, no environment given.
harness::settings_block block_for(const host_cli::options& parsed, const json& description) {
    auto block = host_cli::build_settings_block(
        parsed, [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
    host_cli::fill_defaults(block, parsed, description);
    return block;
}

class settings_agreement_test : public ::testing::Test {
protected:
    settings_agreement_test() {
        EXPECT_EQ(library_.initialize_module(1, recorder_.callback()), 0);
        library_.get_module_information(false);
        const auto message = recorder_.first_of_type("module_information");
        if (message) {
            description_ = json::parse(message->json.value("document", ""), nullptr, false);
        }
        EXPECT_TRUE(description_.is_object()) << "the module sent no description";
    }
    ~settings_agreement_test() override { library_.cleanup_module(); }

    const harness::module_library& module() const { return library_; }
    const json& description() const { return description_; }

private:
    harness::module_library library_{REDFISH_MODULE_PATH};
    harness::message_recorder recorder_;
    json description_;
};

TEST_F(settings_agreement_test, the_checker_names_a_setting_exactly_when_the_module_refuses_it) {
    const std::string at_limit(1024, 'a');
    const std::string above_limit = at_limit + "b";
    // 1,024 characters, one of them two bytes long: the limit counts bytes.
    const std::string above_limit_in_bytes = std::string(1023, 'a') + "\xc3\xa9";
    struct case_t {
        const char* key;
        std::string value;
        bool refused;
    };
    std::vector<case_t> cases = {
        {keys::host, "bmc.example.net", false},
        {keys::host, "[fe80::1]", false},
        {keys::host, "admin@bmc", true},
        {keys::host, "admin:secret@bmc", true},
        {keys::port, "abc", true},
        {keys::port, "0", true},
        {keys::port, "65535", false},
        {keys::port, "", true},
        {keys::protocol, "ftp", true},
        {keys::proxy_port, "", false},
        {keys::proxy_port, "65536", true},
        {keys::logging, "Enabled", true},
    };
    for (const char* key : {keys::user, keys::password, keys::proxy_user, keys::proxy_password}) {
        cases.push_back({key, at_limit, false});
        cases.push_back({key, above_limit, true});
        cases.push_back({key, above_limit_in_bytes, true});
    }
    const std::vector<std::pair<std::string, bool>> proxy_hosts = {
        {"", false},
        {"proxy", false},
        {"proxy.example.com", false},
        {"proxy.example.com.", false},
        {"Proxy-1_a.example", false},
        {"-", false},
        {"10.0.0.1", false},
        {"::1", false},
        {"[::1]", false},
        {"fe80::1", false},
        {"[FE80::1]", false},
        {"::ffff:10.0.0.1", false},
        {"[::ffff:10.0.0.1]", false},
        {"http://proxy", true},
        {"socks5h://proxy", true},
        {"proxy://", true},
        {"user@proxy", true},
        {"user:password@proxy:3128", true},
        {"@", true},
        {"proxy:3128", true},
        {"proxy:", true},
        {"10.0.0.1:3128", true},
        {"[::1]:3128", true},
        {"[::1]:", true},
        {"proxy/", true},
        {"proxy/path", true},
        {"proxy?x=1", true},
        {"proxy#x", true},
        {"[::1]/path", true},
        {"[::1]?x", true},
        {"/path", true},
        {"proxy:3128/path", true},
        {"proxy:80a", true},
        {"[::1]x", true},
        {"[::1", true},
        {"[proxy]", true},
        {"[]", true},
        {":3128", true},
        {"fe80::1%eth0", true},
        {".", true},
        {".proxy", true},
        {"proxy..example", true},
        {"proxy..", true},
        {"pro xy", true},
        {"pr\xc3\xb8xy", true},
        {"proxy\tx", true},
        {std::string("proxy\0x", 7), true},
    };
    for (const auto& [host, refused] : proxy_hosts) {
        cases.push_back({keys::proxy_host, host, refused});
    }

    const auto parsed = command_of(host_cli::command::sensor, "power_supply");
    int sensor_id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = \"" + c.value.substr(0, 40) + "\" (" +
                     std::to_string(c.value.size()) + " bytes)");
        auto block = block_for(parsed, description());
        const bool secret =
            c.key == std::string(keys::password) || c.key == std::string(keys::proxy_password);
        secret ? block.set_secret(c.key, c.value) : block.set(c.key, c.value);

        const int result = module().create_sensor_instance(++sensor_id, block.serialize());
        if (result == 0) {
            EXPECT_EQ(module().destroy_sensor_instance(sensor_id), 0);
        }
        const auto faults = host_cli::find_setting_faults(
            block.json(), host_cli::block_call::create_sensor, description());
        EXPECT_EQ(result, c.refused ? 2 : 0) << "the module";
        EXPECT_EQ(faults.size(), c.refused ? 1U : 0U) << "the checker";
        if (c.refused && faults.size() == 1) {
            EXPECT_EQ(faults.front().key, c.key);
        }
    }
}

// What the user leaves out gets the default the module's description gives it: the proxy port
// 8080, so that a proxy host alone is a proxy.
TEST_F(settings_agreement_test, a_block_left_empty_holds_the_descriptions_defaults) {
    const json base = {{keys::host, "127.0.0.1"},
                       {keys::logging, "enabled"},
                       {keys::timeout, "60"},
                       {keys::interval, "60"},
                       {keys::ipversion, "IPv4"}};
    const json connection = {{keys::user, ""},           {keys::protocol, "https"},
                             {keys::port, "443"},        {keys::proxy_host, ""},
                             {keys::proxy_port, "8080"}, {keys::proxy_user, ""}};
    const json secrets = {
        {keys::cloud_api_key, ""}, {keys::password, ""}, {keys::proxy_password, ""}};
    struct case_t {
        host_cli::command what;
        const char* kind;
        std::vector<std::string> group;  // the meta-scan group the block carries, all empty
    };
    const case_t cases[] = {
        {host_cli::command::check, "", {}},
        {host_cli::command::metascan, "virtual_disk", {}},
        {host_cli::command::sensor,
         "power_supply",
         {"path", "memberid", "name", "model", "manufacturer", "serialnumber"}},
        {host_cli::command::sensor,
         "system_health",
         {"path", "uuid", "name", "model", "manufacturer", "serialnumber", "assettag"}},
        {host_cli::command::sensor,
         "virtual_disk",
         {"disk_path", "disk_name", "capacity", "raid_level", "physical_disk_count", "system_path",
          "system_uuid", "system_name"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(static_cast<int>(c.what)));
        const auto parsed = command_of(c.what, c.kind);
        const auto block = block_for(parsed, description());
        json settings = base;
        settings.update(connection);
        for (const auto& field : c.group) {
            settings[harness::metascan_key(c.kind, field)] = "";
        }
        EXPECT_EQ(block.json()["settings"], settings);
        EXPECT_EQ(block.json()["secrets"], secrets);
        EXPECT_TRUE(
            host_cli::find_setting_faults(block.json(), host_cli::call_of(c.what), description())
                .empty());
    }
}

// A default fills only a field the user left alone; a required field without one stays missing,
// and the refusal names it.
TEST(settings_defaults_test, only_fields_left_alone_get_the_descriptions_defaults) {
    const json description = json::parse(R"({
        "Checks": {"a_check": {"Sections": ["s"]}},
        "Sections": {"s": {"Groups": ["g"]}},
        "Groups": {"g": {"Items": [
            {"Setting": {"Name": "port", "Default": "8080", "IntegerSigned": {}}},
            {"Setting": {"Name": "name", "Text": {}}},
            {"Setting": {"Name": "code", "Text": {}, "Flags": ["SettingFlagRequired"]}},
            {"Setting": {"Name": "mode", "Default": "b", "Flags": ["SettingFlagRequired"],
                         "Selection": {"Options": [{"Value": "a"}, {"Value": "b"}]}}},
            {"Setting": {"Name": "token", "Default": "t", "Text": {"Security": "SettingSecurityHigh"}}},
            {"Setting": {"Name": "other", "Default": "o", "Text": {}}}
        ]}}
    })");
    auto parsed = command_of(host_cli::command::check, "a");
    parsed.settings = {{"s.g.port", ""}, {"s.g.mode", "a"}};
    parsed.unset = {"s.g.other"};
    const auto block = block_for(parsed, description);
    const json& settings = block.json()["settings"];
    EXPECT_EQ(settings["s.g.port"], "") << "given empty, kept";
    EXPECT_EQ(settings["s.g.mode"], "a");
    EXPECT_EQ(settings["s.g.name"], "") << "no default: the empty text";
    EXPECT_FALSE(settings.contains("s.g.code")) << "required without a default";
    EXPECT_FALSE(settings.contains("s.g.other")) << "--unset wins over a default";
    EXPECT_EQ(block.json()["secrets"]["s.g.token"], "t");
    EXPECT_EQ(settings[keys::host], "127.0.0.1") << "the host's own default";
    EXPECT_EQ(settings[keys::proxy_port], "") << "not listed: the host's usual default";

    const auto faults =
        host_cli::find_setting_faults(block.json(), host_cli::block_call::check, description);
    ASSERT_EQ(faults.size(), 2U);
    EXPECT_EQ(faults[0].key, "s.g.code");
    EXPECT_EQ(faults[0].reason, "missing");
    EXPECT_EQ(faults[1].key, "s.g.other");
}

}  // namespace
