// module_host says why the built module refused a settings block: it judges the block by the
// host's own rules and by the description the module gives of its settings.
#include "scratch_directory.hpp"

#include <module_harness/program_runner.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace harness = tarvolin::monitoring_modules::module_harness;
using nlohmann::json;

namespace {

constexpr const char* refused = " returned 2 (the module refused the call; --log shows its log)";
constexpr const char* none_found = "module_host: found no setting at fault in the block sent";
// reasons compares a whole line with this heading, so any text after the colon would leave the
// list unread.
constexpr const char* faults_found = "module_host: settings at fault in the block sent:";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Runs the host as a separate program, so the tests judge it by its exit code and two output
// streams alone. googletest makes a new fixture, and with it a new scratch_ member, for each test,
// while the cases within a test share one.
class block_checker_test : public ::testing::Test {
protected:
    // module_host against the built module, with a settings file when one is given.
    harness::program_result run(std::vector<std::string> arguments,
                                const std::string& settings_file = {}) const {
        // Goes in front of the case's own arguments, which therefore start with the command, such
        // as "sensor" or "check".
        arguments.insert(arguments.begin(), {MODULE_HOST_PATH, "--module", REDFISH_MODULE_PATH});
        if (!settings_file.empty()) {
            arguments.push_back("--settings-file");
            arguments.push_back(scratch_.write_file("settings.json", settings_file));
        }
        // Neither password variable is given a value, so the password settings in these cases are
        // filled only from a settings file.
        return harness::run_program(
            arguments, {{"REDFISH_PASSWORD", std::nullopt}, {"PROXY_PASSWORD", std::nullopt}});
    }

    // The lines under the list's heading, without their indent.
    static std::vector<std::string> reasons(const std::string& err) {
        std::vector<std::string> lines;
        std::istringstream stream(err);
        bool listed = false;
        for (std::string line; std::getline(stream, line);) {
            // rfind with position 0 can match only at the start of the line, so this is a prefix
            // test: "  host: missing" gives "host: missing". Indented lines before the heading are
            // ignored, and a line without indent after it is skipped without ending the list.
            if (listed && line.rfind("  ", 0) == 0) {
                lines.push_back(line.substr(2));
            }
            listed = listed || line == faults_found;
        }
        return lines;
    }

private:
    scratch_directory scratch_{"block_checker_test"};
};

// A call refused for a setting named here exits 64, as a bad option does; a refusal the host
// cannot explain exits 1, as any failure of the module.
TEST_F(block_checker_test, a_refused_block_names_each_setting_at_fault_and_why) {
    // Full keys, section.group.name, as the settings file uses them and the host reports them. The
    // short options lead to the same keys: --port 70000 is reported under the port key below.
    const std::string model = "power_supply_metascan_section.power_supply_metascan_group.model";
    const std::string user = "redfish_credentials_section.credentials_group.user";
    const std::string password = "redfish_credentials_section.credentials_group.password";
    const std::string port = "redfish_credentials_section.connection_group.port";
    const std::string proxy_host = "httpproxy.httpproxygroup.name";
    const std::string proxy_password = "httpproxy.httpproxygroup.password";
    // One byte above the limit of 1024, the shortest length that is refused. The password case
    // puts the 7 bytes of "hunter2" in front, hence 7 + 1025 = 1032 in its reason.
    const std::string too_long(1025, 'x');
    // One refused call: the arguments after the module's path, the settings file's content or an
    // empty string for no file, the export expected to refuse, and the reasons in the order they
    // are printed. An empty list means that the host finds no fault it can name.
    struct case_t {
        const char* name;
        std::vector<std::string> arguments;
        std::string settings_file;
        const char* call;
        std::vector<std::string> reasons;
    };
    // Reasons follow the order of the settings, not of the options: the case with --port, interval
    // and --timeout expects timeout, interval and then port. The word hunter2 stands in values
    // that must not be shown, so a single search finds a leak of any of them. Kinds are given in
    // short form and reported in full: "no_such" becomes "no_such_sensor" and "nothing" becomes
    // "nothing_metascan".
    const std::vector<case_t> cases = {
        {"interval below its minimum",
         {"sensor", "power_supply", "--set", "interval=0"},
         "",
         "CreateSensorInstance",
         {"interval: 0 is below the minimum 1"}},
        {"port above its maximum",
         {"sensor", "power_supply", "--port", "70000"},
         "",
         "CreateSensorInstance",
         {port + ": 70000 is above the maximum 65535"}},
        {"a key of the meta-scan group missing",
         {"sensor", "power_supply", "--unset", model},
         "",
         "CreateSensorInstance",
         {model + ": missing"}},
        // A meta-scan's block holds no meta-scan group, and needs none.
        {"every fault, in the order the module reads them",
         {"metascan", "system_health", "--logging", "yes", "--protocol", "ftp", "--timeout", "-1",
          "--ipversion", "ipv4", "--proxy-port", "abc"},
         "",
         "ExecuteMetaScan",
         {R"(logging: "yes" is not one of "disabled", "enabled")",
          "timeout: -1 is below the minimum 0",
          R"(ipversion: "ipv4" is not one of "IPv4", "0", "IPv6", "1")",
          "redfish_credentials_section.connection_group.protocol: "
          R"("ftp" is not one of "https", "http")",
          R"(httpproxy.httpproxygroup.port: "abc" is not a whole number within 64 bits)"}},
        // An empty proxy port means "no proxy"; an empty connection port or interval is no number.
        {"numbers empty or not in the module's form",
         {"sensor", "virtual_disk", "--port", "", "--set", "interval=", "--timeout", "+5"},
         "",
         "CreateSensorInstance",
         {R"(timeout: "+5" is not a whole number within 64 bits)",
          "interval: is empty, but it needs a whole number",
          port + ": is empty, but it needs a whole number"}},
        {"base and proxy keys missing from a check",
         {"check", "--unset", "host", "--unset", "httpproxy.httpproxygroup.name"},
         "",
         "ExecuteCheck",
         {"host: missing", "httpproxy.httpproxygroup.name: missing"}},
        {"secrets and plain settings in each other's place",
         {"metascan", "power_supply"},
         json{{"settings", {{"tarvolincloudapikey", "hunter2"}, {password, "hunter2"}}},
              {"secrets", {{"host", "hunter2"}}}}
             .dump(),
         "ExecuteMetaScan",
         {"host: a plain setting, but it stands among the secrets",
          "tarvolincloudapikey: a secret, but it stands among the plain settings",
          password + ": a secret, but it stands among the plain settings"}},
        {"a key in both places and a value that is no string",
         {"check"},
         json{{"settings", {{"timeout", "5"}, {port, 443}}}, {"secrets", {{"timeout", "5"}}}}
             .dump(),
         "ExecuteCheck",
         {"timeout: stands in both the settings and the secrets",
          port + ": is a JSON number, not a string"}},
        {"a port that is no number",
         {"check", "--port", "abc"},
         "",
         "ExecuteCheck",
         {port + R"(: "abc" is not a whole number within 64 bits)"}},
        // The module's own rules, which its description cannot express; no value is shown.
        {"user information in the host",
         {"sensor", "system_health", "--host", "admin:hunter2@bmc"},
         "",
         "CreateSensorInstance",
         {R"(host: holds user information ("@"): the user and password are settings of their own)"}},
        {"credentials above 1,024 bytes",
         {"metascan", "virtual_disk", "--user", too_long, "--proxy-user", too_long},
         json{{"secrets", {{password, "hunter2" + too_long}, {proxy_password, too_long}}}}.dump(),
         "ExecuteMetaScan",
         {user + ": is 1025 bytes long, above the limit of 1024",
          password + ": is 1032 bytes long, above the limit of 1024",
          "httpproxy.httpproxygroup.user: is 1025 bytes long, above the limit of 1024",
          proxy_password + ": is 1025 bytes long, above the limit of 1024"}},
        {"a proxy host with a scheme",
         {"check", "--proxy-host", "socks5://hunter2@proxy"},
         "",
         "ExecuteCheck",
         {proxy_host + R"(: holds a scheme ("://"): the proxy is always an HTTP proxy)"}},
        {"a proxy host with user information",
         {"check", "--proxy-host", "puser:hunter2@proxy"},
         "",
         "ExecuteCheck",
         {proxy_host + R"(: holds user information ("@"): the proxy user and password are )"
                       "settings of their own"}},
        {"a proxy host with a port",
         {"check", "--proxy-host", "[::1]:3128"},
         "",
         "ExecuteCheck",
         {proxy_host + ": holds a port: the proxy port is a setting of its own"}},
        {"a proxy host with a path",
         {"check", "--proxy-host", "proxy/hunter2"},
         "",
         "ExecuteCheck",
         {proxy_host + ": holds a path: a host name or an IP address is expected"}},
        {"a proxy host that is no host",
         {"check", "--proxy-host", "proxy..hunter2"},
         "",
         "ExecuteCheck",
         {proxy_host + ": is no host name or IP address"}},
        {"a sensor kind the module does not describe",
         {"sensor", "no_such"},
         "",
         "CreateSensorInstance",
         {R"(kind: the module describes no sensor "no_such_sensor")"}},
        {"a meta-scan kind the module does not describe",
         {"metascan", "nothing"},
         "",
         "ExecuteMetaScan",
         {R"(kind: the module describes no meta-scan "nothing_metascan")"}},
        {"control characters of a value shown safely",
         {"check", "--logging", "\x1b[31mred"},
         "",
         "ExecuteCheck",
         {R"(logging: "?[31mred" is not one of "disabled", "enabled")"}},
        // Blocks whose settings are sound, refused for what else they hold.
        {"valid settings, a persistent value that is no string",
         {"check"},
         json{{"persistent", {{"note", 1}}}}.dump(),
         "ExecuteCheck",
         {}},
        {"valid sensor settings, one channel id twice",
         {"sensor", "power_supply", "--channel", "0=A", "--channel", "0=B"},
         "",
         "CreateSensorInstance",
         {}},
    };
    for (const auto& c : cases) {
        // Adds the case's name to each failure below. The checks are EXPECT ones, so a failing
        // case does not keep the later ones from running.
        SCOPED_TRACE(c.name);
        const auto result = run(c.arguments, c.settings_file);
        EXPECT_EQ(result.exit_code, c.reasons.empty() ? 1 : 64) << result.err;
        EXPECT_TRUE(contains(result.err, "module_host: " + std::string(c.call) + refused))
            << result.err;
        // Compares the whole lists, so a missing, extra or reordered reason fails.
        EXPECT_EQ(reasons(result.err), c.reasons) << result.err;
        // Holds in both directions: the line must be there when no reason is expected and must not
        // be there when one is.
        EXPECT_EQ(contains(result.err, none_found), c.reasons.empty()) << result.err;
        EXPECT_FALSE(contains(result.out + result.err, "hunter2")) << "a secret was shown";
        // The raw escape byte may not come through; the --logging case expects it as "?", giving
        // "?[31mred".
        EXPECT_FALSE(contains(result.err, "\x1b"));
        EXPECT_FALSE(contains(result.out, "Scan 1"));
    }
}

// The host may ask the module for its description to explain a refusal, but that extra message
// must not appear in the output. Both output modes are covered, since the summary and the raw form
// are printed by different paths.
TEST_F(block_checker_test, the_description_read_for_the_reasons_is_not_shown) {
    // --log brings the module's log lines to the output; without it the search for
    // get_module_information below would have little to find.
    const auto summary = run({"sensor", "power_supply", "--log", "--set", "interval=0"});
    EXPECT_EQ(reasons(summary.err), std::vector<std::string>{"interval: 0 is below the minimum 1"});
    // A description can be long, so a failure quotes at most the first 2000 bytes of the output.
    EXPECT_FALSE(contains(summary.out, "Module information")) << summary.out.substr(0, 2000);
    EXPECT_FALSE(contains(summary.out, "get_module_information"));

    const auto raw = run({"sensor", "power_supply", "--json", "--set", "interval=0"});
    EXPECT_EQ(reasons(raw.err), std::vector<std::string>{"interval: 0 is below the minimum 1"});
    std::istringstream lines(raw.out);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        // Invalid JSON gives a discarded value instead of an exception. The ASSERT then ends the
        // test, as value() throws when called on anything but an object.
        const json message = json::parse(line, nullptr, false);
        ASSERT_TRUE(message.is_object()) << line;
        EXPECT_NE(message.value("type", ""), "module_information");
        EXPECT_FALSE(contains(message.value("text", ""), "get_module_information"));
    }
    // Without this, empty output would pass, as the loop would never run.
    EXPECT_GT(count, 0U) << "the refused call's own log is still printed";
}

}  // namespace
