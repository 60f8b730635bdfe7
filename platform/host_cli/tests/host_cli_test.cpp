/*
 * Runs the module_host program as a child process and checks what a caller of it sees: exit
 * status, standard output, standard error and, in one test, peak memory. The tests share a fixture
 * that builds the command line, clears passwords and proxies from the environment and turns the
 * output of --json into JSON values. Most runs load a fake module, whose behaviour is steered with
 * fake.* settings; the later tests also load the Redfish module and point it at an HTTP server
 * inside the test process. Expected texts are matched as literal substrings, so a change of
 * wording or column spacing in the host needs the same change here.
 */
#include "scratch_directory.hpp"

#include <fake_redfish/fake_redfish_server.hpp>
#include <module_harness/program_runner.hpp>
#include <test_peers/fault_peer.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <system_error>

namespace harness = tarvolin::monitoring_modules::module_harness;
namespace fr = tarvolin::monitoring_modules::fake_redfish;
namespace test_peers = tarvolin::monitoring_modules::test_peers;
using nlohmann::json;

namespace {

// This is the key under "secrets" in a settings file. The same key given with --set must be
// refused, so two tests depend on it.
constexpr const char* password_key = "redfish_credentials_section.credentials_group.password";

// GoogleTest builds a new fixture object for each test, so files written by one test go through a
// scratch directory object that no other test uses.
class host_cli_test : public ::testing::Test {
protected:
    // module_host against the fake module or the one given, with no password and no proxy in
    // its environment unless given.
    harness::program_result run(std::vector<std::string> arguments, harness::environment_changes environment = {},
                                const char* module = FAKE_MODULE_PATH,
                                std::chrono::milliseconds timeout = std::chrono::seconds(60)) const {
        // The default --module goes before the test's own arguments. A case that passes --module
        // again therefore gives it second, and the "module missing" case relies on that second one
        // being used.
        arguments.insert(arguments.begin(), {MODULE_HOST_PATH, "--module", module});
        for (const char* name : {"REDFISH_PASSWORD", "PROXY_PASSWORD", "http_proxy", "https_proxy", "HTTP_PROXY",
                                 "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "no_proxy", "NO_PROXY"}) {
            // A name without a value means the variable is removed for the child. emplace leaves
            // an entry alone that the test has already given, so {"REDFISH_PASSWORD", "pw"}
            // survives this loop; assigning here would wipe it.
            environment.emplace(name, std::nullopt);
        }
        return harness::run_program(arguments, environment, timeout);
    }

    // The returned string is the path of the file, ready to be passed as an option's value.
    std::string write_file(const std::string& name, const std::string& content) const {
        return scratch_.write_file(name, content);
    }

    // The messages of a --json run, one JSON text per line.
    static std::vector<json> messages(const harness::program_result& result) {
        std::vector<json> parsed;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            // With exceptions switched off, a line that is not JSON becomes a discarded value. It
            // is still stored, so the vector has one entry per line, and the check below reports
            // the line itself.
            parsed.push_back(json::parse(line, nullptr, false));
            EXPECT_FALSE(parsed.back().is_discarded()) << line;
        }
        return parsed;
    }

    // The block the fake module logged (secrets masked) during a --json run.
    static json logged_block(const harness::program_result& result) {
        // The fake logs its block as JSON text inside the "text" field of a log message, so it has
        // to be parsed a second time. Ordinary log texts such as "### Begin ..." fail that parse
        // and are passed over. The first object with a "settings" member is returned.
        for (const auto& message : messages(result)) {
            if (message.value("type", "") == "log") {
                const json text = json::parse(message.value("text", ""), nullptr, false);
                if (text.is_object() && text.contains("settings")) {
                    return text;
                }
            }
        }
        // This marks the test as failed but does not stop it: the caller goes on with an empty
        // object.
        ADD_FAILURE() << "no block logged in:\n" << result.out;
        return json::object();
    }

    static bool contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

private:
    // Declared as a member so that it lives through the whole test body, including every run that
    // reads a file from it.
    scratch_directory scratch_{"host_cli_test"};
};

// Covers the three forms of the output: the summary, the summary with log lines, and the raw
// messages. The first run passes --load-languages and expects "yes"; the --json run leaves it out
// and expects false.
TEST_F(host_cli_test, info_prints_the_document_and_json_prints_every_message) {
    const auto summary = run({"info", "--load-languages"});
    EXPECT_EQ(summary.exit_code, 0) << summary.err;
    EXPECT_TRUE(contains(summary.out, "Module information (load languages: yes, ")) << summary.out;
    EXPECT_TRUE(contains(summary.out, "\"Name\": \"fake module\"")) << summary.out;
    EXPECT_FALSE(contains(summary.out, "### Begin")) << "log lines only with --log";

    const auto logged = run({"info", "--log"});
    EXPECT_TRUE(contains(logged.out, "[runtime, severity 7] ### Begin get_module_information ###"))
        << logged.out;

    const auto raw = run({"info", "--json"});
    EXPECT_EQ(raw.exit_code, 0) << raw.err;
    const auto received = messages(raw);
    // This must stop the test when it fails, because the lines below index into the vector. The
    // order matters too: a log message comes first and the module information second.
    ASSERT_EQ(received.size(), 3U) << raw.out;
    EXPECT_EQ(received[1]["type"], "module_information");
    EXPECT_EQ(received[1]["load_languages"], false);
    EXPECT_EQ(received[0]["type"], "log");
}

// An interval of 0 keeps the two scans from waiting for each other.
TEST_F(host_cli_test, sensor_scans_show_channels_by_name_and_value) {
    const auto result =
        run({"sensor", "fake", "--scans", "2", "--interval", "0", "--channel", "0=Voltage"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The host named channel 0; the module announces only channel 1.
    EXPECT_TRUE(contains(result.out, "Sensor 1 announces channel 1 \"channel.load\", unit W"))
        << result.out;
    // A name given with --channel only labels the values of that channel; it must not be shown as
    // something the module announced.
    EXPECT_FALSE(contains(result.out, "announces channel 0"));
    EXPECT_TRUE(contains(result.out, "Scan 2 of 2"));
    EXPECT_TRUE(contains(result.out,
                         "Sensor 1 scan result: response code 0 (ok), error code 0, message: OK"));
    // The name column is as wide as its longest entry plus two spaces. "channel.load" has 12
    // characters, so "Voltage" with 7 is followed by 7 spaces and both values start in the same
    // column.
    EXPECT_TRUE(contains(result.out, "  0        Voltage       12\n")) << result.out;
    EXPECT_TRUE(contains(result.out, "  1        channel.load  20\n")) << result.out;
    EXPECT_TRUE(contains(result.out, "Destroying sensor 1"));
}

TEST_F(host_cli_test, memory_of_a_long_run_does_not_grow_with_its_scans) {
    // Without a quarantine, memory the address sanitizer frees is used again, as without it.
    const char* inherited = std::getenv("ASAN_OPTIONS");
    // The option is appended after the inherited ones, separated by a colon, so that settings from
    // the surrounding test run stay in force and this one wins over an earlier value of the same
    // option. An inherited "a=1" gives "a=1:quarantine_size_mb=0".
    const std::string sanitizer_options =
        (inherited != nullptr ? std::string(inherited) + ":" : std::string()) +
        "quarantine_size_mb=0";
    // Each call starts a process of its own, so the peak of one run cannot carry over into the
    // next. The 240 s limit replaces the fixture's default of 60 s.
    const auto peak_memory_kib = [&](unsigned scans) {
        // 64 KiB of sensor log per scan, about what a system health scan logs. The 410 scans take
        // 6.5 s of CPU time under the sanitizers: a busy or slower machine may take several times
        // as long, and the test's own limit in CTest is 300 s.
        const auto result = run({"sensor", "fake", "--interval", "0", "--scans", std::to_string(scans), "--set",
                                 "fake.scan_log_bytes=65536"},
                                {{"ASAN_OPTIONS", sanitizer_options}}, FAKE_MODULE_PATH, std::chrono::seconds(240));
        EXPECT_EQ(result.exit_code, 0) << result.err;
        // The memory figure means something only if all scans ran, so the heading of the last one,
        // such as "Scan 410 of 410", must be in the output.
        const std::string last = "Scan " + std::to_string(scans) + " of " + std::to_string(scans);
        // Only the first 2000 characters are shown on failure, as the output of a long run can be
        // large.
        EXPECT_TRUE(contains(result.out, last)) << result.out.substr(0, 2000);
        return result.peak_memory_kib;
    };
    // Subtracting the short run removes what the program needs in any case and leaves the cost of
    // 400 more scans. Their logs are 400 * 64 KiB = 25 MiB of text, or about 50 MiB if held twice,
    // well above the limit of 16 MiB.
    const long few = peak_memory_kib(10);
    const long many = peak_memory_kib(410);
    // Kept messages would add about 50 MiB: each one raw and parsed.
    EXPECT_LT(many - few, 16 * 1024) << "peak " << few << " KiB after 10 scans, " << many
                                     << " KiB after 410";
}

// The module accepts the sensor here and only the scan fails, which gives status 1; a refused
// create gives 64. The expected text runs over the line end to show that "no values" takes the
// place of the table.
TEST_F(host_cli_test, a_failed_scan_is_reported_and_fails_the_run) {
    const auto result = run({"sensor", "fake", "--set", "fake.fail_scan=true"});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_TRUE(contains(result.out,
                         "response code 3 (error), error code 0, message: The fake scan failed. "
                         "[#:fake.error.scan_failed[]]\n  no values"))
        << result.out;
}

TEST_F(host_cli_test, a_refused_create_fails_with_the_modules_reason) {
    const auto result = run({"sensor", "power_supply", "--sensor-id", "4"});
    EXPECT_EQ(result.exit_code, 64);
    EXPECT_TRUE(
        contains(result.err, "CreateSensorInstance returned 2 (the module refused the call"))
        << result.err;
    // The module's log line appears on stderr although --log was not given: a refusal brings its
    // reason with it.
    EXPECT_TRUE(contains(result.err, "module log [runtime, severity 3] settings block refused"))
        << result.err;
    // The fake's description lists no sensors.
    EXPECT_TRUE(contains(result.err,
                         "settings at fault in the block sent:\n"
                         "  kind: the module describes no sensor \"power_supply_sensor\"\n"))
        << result.err;
    // No scan may start once the sensor could not be created.
    EXPECT_FALSE(contains(result.out, "Scan 1"));
}

TEST_F(host_cli_test, metascan_entries_form_an_aligned_table) {
    const auto result = run({"metascan", "fake"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "Progress 50%: #:fake.progress.half[]")) << result.out;
    EXPECT_TRUE(
        contains(result.out, "Meta-scan result (sensor 1, request 1): response code 0 (ok)"));
    // Code points, not bytes, line up the columns behind the non-ASCII name.
    EXPECT_TRUE(contains(result.out, "  #  display     name        path\n")) << result.out;
    // Each column is as wide as its longest entry plus two spaces. "Netzteil ü" is 10 code points
    // but 11 bytes in UTF-8, so "PSU 1" with 5 gets 7 spaces to reach 12; counting bytes would
    // shift the path column by one.
    EXPECT_TRUE(contains(result.out, "  1  Supply 1    PSU 1       /redfish/v1/Chassis/1/Power\n"));
    EXPECT_TRUE(contains(result.out, "  2  Netzteil ü  Netzteil ü  /redfish/v1/Chassis/2/Power\n"));
}

// Pins the order of the password sources: the password file wins over the environment, and the
// environment wins over the settings file. Two cases prove it by putting a wrong password in the
// environment, which is ignored in the first and used in the second.
TEST_F(host_cli_test, check_passwords_come_from_files_environment_or_settings_file) {
    // The line break at the end of the file must not become part of the password, since the fake
    // expects "letmein" without one.
    const std::string password_file = write_file("password", "letmein\n");
    const std::string settings_file =
        write_file("settings.json", json{{"secrets", {{password_key, "letmein"}}}}.dump());
    struct case_t {
        const char* name;
        std::vector<std::string> arguments;
        harness::environment_changes environment;
        int exit_code;
    };
    // Tells the fake which password to accept. Without it, as in the first case, a check with no
    // password succeeds.
    const std::vector<std::string> expect = {"--set", "fake.expected_password=letmein"};
    // Puts the command and the expected password in front of a case's own options; with({}) gives
    // just those two parts.
    const auto with = [&expect](std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"check", "fake"};
        arguments.insert(arguments.end(), expect.begin(), expect.end());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    };
    const std::vector<case_t> cases = {
        {"no password expected, none given", {"check", "fake"}, {}, 0},
        {"from the environment", with({}), {{"REDFISH_PASSWORD", "letmein"}}, 0},
        {"wrong one in the environment", with({}), {{"REDFISH_PASSWORD", "wrong"}}, 1},
        {"missing", with({}), {}, 1},
        {"file before environment",
         with({"--password-file", password_file}),
         {{"REDFISH_PASSWORD", "wrong"}},
         0},
        {"settings file", with({"--settings-file", settings_file}), {}, 0},
        {"environment before settings file",
         with({"--settings-file", settings_file}),
         {{"REDFISH_PASSWORD", "wrong"}},
         1},
        {"proxy password",
         {"check", "fake", "--set", "fake.expected_proxy_password=p"},
         {{"PROXY_PASSWORD", "p"}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = run(c.arguments, c.environment);
        EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
        EXPECT_TRUE(contains(result.out,
                             c.exit_code == 0 ? "Check 1: succeeded" : "Check 1: did not succeed"))
            << result.out;
        // Both streams are searched, for successful and failed checks alike: the password must not
        // be printed whichever source it came from.
        EXPECT_FALSE(contains(result.out + result.err, "letmein"));
    }
}

TEST_F(host_cli_test, options_settings_file_and_defaults_make_the_block) {
    // The "kind" in the file has no effect, because the command line decides it: "metascan fake"
    // becomes "fake_metascan". The key "file.only" shows that a setting with no option of its own
    // is kept.
    const std::string settings_file = write_file(
        "settings.json",
        json{{"kind", "ignored"},
             {"settings", {{"host", "from-file"}, {"timeout", "5"}, {"file.only", "kept"}}},
             {"channels", {{{"id", 7}, {"name", "Seven"}}}}}
            .dump());
    // The list mixes "--port=8000" with the two-word form so that both spellings of an option are
    // covered. "--unset ipversion" removes a setting that would otherwise be in the block.
    const auto result =
        run({"metascan",  "fake",         "--json",       "--settings-file", settings_file,
             "--host",    "10.0.0.1",     "--port=8000",  "--protocol",      "http",
             "--user",    "admin",        "--proxy-host", "proxy",           "--proxy-port",
             "3128",      "--proxy-user", "puser",        "--path",          "/redfish/v1/x",
             "--logging", "disabled",     "--set",        "a.b.c=d",         "--unset",
             "ipversion", "--channel",    "8=Eight"},
            {{"REDFISH_PASSWORD", "pw"}});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const json block = logged_block(result);
    EXPECT_EQ(block["kind"], "fake_metascan");
    const json expected_settings = {
        {"host", "10.0.0.1"},
        {"timeout", "5"},
        {"file.only", "kept"},
        {"interval", "60"},
        {"logging", "disabled"},
        {"a.b.c", "d"},
        {"redfish_credentials_section.credentials_group.user", "admin"},
        {"redfish_credentials_section.connection_group.protocol", "http"},
        {"redfish_credentials_section.connection_group.port", "8000"},
        {"httpproxy.httpproxygroup.name", "proxy"},
        {"httpproxy.httpproxygroup.port", "3128"},
        {"httpproxy.httpproxygroup.user", "puser"},
        {"fake_metascan_section.fake_metascan_group.path", "/redfish/v1/x"},
    };
    // The whole object is compared, so a setting too many fails the test just as a missing one
    // does. This is what proves that "ipversion" is gone.
    EXPECT_EQ(block["settings"], expected_settings);
    // The fake masks the secrets it logs, so only their number is compared here, not their values.
    EXPECT_EQ(block["secrets"].size(), 3U);
    // Channels from the file come first and those from --channel are added after them. The outer
    // parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(block["channels"],
              (json{{{"id", 7}, {"name", "Seven"}}, {{"id", 8}, {"name", "Eight"}}}));
}

TEST_F(host_cli_test, path_goes_to_the_first_field_of_the_kinds_group) {
    struct case_t {
        const char* kind;
        const char* key;
    };
    // The field that takes the path has a different name in the two groups, "path" and
    // "disk_path", so the option cannot rely on a fixed key. The kinds are also written both
    // without and with the "_sensor" ending, and both must be understood.
    const case_t cases[] = {
        {"power_supply", "power_supply_metascan_section.power_supply_metascan_group.path"},
        {"virtual_disk_sensor",
         "virtual_disk_metascan_section.virtual_disk_metascan_group.disk_path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The fake refuses these kinds, but logs the block it was given first.
        const auto result = run({"sensor", c.kind, "--json", "--path", "/p"});
        // Status 64 is the refusal by the fake; the block can still be read because --json has
        // already written the log message to stdout.
        EXPECT_EQ(result.exit_code, 64);
        const json block = logged_block(result);
        EXPECT_EQ(block["settings"][c.key], "/p");
        // A sensor's block carries its whole meta-scan group.
        EXPECT_EQ(block["settings"].size(),
                  11U + (std::string(c.kind) == "power_supply" ? 6U : 8U));
    }
}

// Messages the host cannot interpret are shown and otherwise passed over: the check itself
// succeeds, so the status stays 0.
TEST_F(host_cli_test, odd_messages_are_shown_safely) {
    const auto result = run({"check", "fake", "--set", "fake.odd_messages=true"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "Message that is not JSON (8 bytes)")) << result.out;
    EXPECT_TRUE(contains(result.out, "Message of unknown type: {\"type\":\"surprise\"}"));
    EXPECT_TRUE(contains(result.err, "severity 3] red ?[31m alert\n")) << result.err;
    // The escape byte must not reach the terminal from either stream. The host prints a question
    // mark in its place, so "\x1b[31m" appears as "?[31m" and has no effect on colours.
    EXPECT_FALSE(contains(result.out + result.err, "\x1b"));
}

TEST_F(host_cli_test, bad_usage_and_missing_modules_are_refused) {
    // The value has no quotes, which makes the file invalid JSON exactly at the secret. A parser's
    // own error text may quote the token it stopped at, so the host has to report the position
    // alone.
    const std::string invalid_settings =
        write_file("invalid.json", "{\"secrets\": {\"k\": hunter2}}");
    struct case_t {
        const char* name;
        std::vector<std::string> arguments;
        int exit_code;
        const char* message;
    };
    // Errors in the command line or its input files give 64, and a module that cannot be loaded
    // gives 69. Both kinds of attempt to pass a password on the command line are refused as well,
    // with a message that does not repeat the value.
    const std::vector<case_t> cases = {
        {"no command", {}, 64, "no command given"},
        {"unknown command", {"frobnicate"}, 64, "unknown command \"frobnicate\""},
        {"unknown option", {"info", "--colour"}, 64, "unknown option --colour"},
        {"kind missing", {"metascan"}, 64, "metascan needs a kind"},
        {"extra argument", {"info", "more"}, 64, "unexpected argument \"more\""},
        {"no scans",
         {"sensor", "fake", "--scans", "0"},
         64,
         "--scans expects a number of at least 1"},
        {"bad channel", {"sensor", "fake", "--channel", "x=y"}, 64, "--channel expects a number"},
        {"value missing", {"check", "--host"}, 64, "--host needs a value"},
        {"password option", {"check", "--password", "hunter2"}, 64, "REDFISH_PASSWORD"},
        {"password by --set",
         {"check", "--set", std::string(password_key) + "=hunter2"},
         64,
         "never taken from the command line"},
        {"settings file missing",
         {"check", "--settings-file", "/nonexistent.json"},
         64,
         "cannot read the settings file /nonexistent.json"},
        {"settings file invalid",
         {"check", "--settings-file", invalid_settings},
         64,
         "is not valid JSON (error at byte"},
        {"password file missing",
         {"check", "--password-file", "/nonexistent"},
         64,
         "cannot read the password file"},
        {"module missing", {"info", "--module", "/nonexistent/lib.so"}, 69, "cannot load"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = run(c.arguments);
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
        EXPECT_FALSE(contains(result.err, "hunter2")) << "a secret was echoed";
    }
    // Help that was asked for is a success and goes to stdout, while the refusals above write to
    // stderr.
    const auto help = run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(contains(help.out, "usage: module_host"));
}

}  // namespace

namespace {

// A script tells a failing server from a healthy one by the exit status alone: a result that
// carries an error fails the run; a reading that names a component at fault does not.
TEST_F(host_cli_test, exit_status_follows_the_results_of_each_command) {
    // The user and password match what the runs below send: "monitor" through --user, and
    // "exit-status" through the environment.
    fr::server_options options;
    options.tree = MODULE_SOURCE_DIR "/testing/trees/small";
    options.credentials = fr::basic_credentials{"monitor", "exit-status"};
    fr::fake_redfish_server server(options);
    // Adds the connection options to a command. The port is a parameter so that the same command
    // can go to the running server or to a port where the connection is refused.
    const auto redfish = [](std::uint16_t port, std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"--host", "127.0.0.1", "--protocol", "http", "--port", std::to_string(port),
                                           "--user", "monitor"});
        return arguments;
    };
    const std::uint16_t served = server.port();
    const std::uint16_t refused = test_peers::unused_port();
    const std::string volume = "/redfish/v1/Systems/1/Storage/1/Volumes/2";
    const std::string group = "virtual_disk_metascan_section.virtual_disk_metascan_group.";
    // --path fills only the first field of the group, so the other fields this sensor needs are
    // given with --set under the group's full key.
    const std::vector<std::string> volume_sensor = {
        "sensor", "virtual_disk",
        "--path", volume,
        "--set",  group + "system_path=/redfish/v1/Systems/1",
        "--set",  group + "system_uuid=3b9c7e10-5d2a-4f61-9e83-2a4b6c8d0e1f"};
    // Makes a run of two scans, enough to tell "1 of 2" failed from "2 of 2" failed in the
    // summary.
    const auto twice = [](std::vector<std::string> arguments, const char* interval) {
        arguments.insert(arguments.end(), {"--scans", "2", "--interval", interval});
        return arguments;
    };
    const std::vector<std::string> supply_sensor = {
        "sensor", "power_supply",
        "--path", "/redfish/v1/Chassis/1/Power",
        "--set",  "power_supply_metascan_section.power_supply_metascan_group.memberid=0"};
    const char* fake = FAKE_MODULE_PATH;
    const char* real = REDFISH_MODULE_PATH;
    struct case_t {
        const char* name;
        const char* module;
        std::vector<std::string> arguments;
        std::string fault_path;  // empty: the tree as it is
        // Applied only when fault_path is not empty.
        fr::fault_rule fault;
        int exit_code;
        const char* err;  // in stderr; empty: stderr reports no error result
        const char* out;  // in stdout
    };
    // A check that does not succeed gives status 1 but is not counted as an error result, so its
    // expected stderr is empty. Failed scans and meta-scans are counted, and the count is the same
    // with --json. In the case with .times = 1 the volume fails once, so one scan of two reports
    // an error, the second still runs and the status is 1 all the same.
    const std::vector<case_t> cases = {
        {"info", fake, {"info"}, "", {}, 0, "", "Module information"},
        {"check succeeds",
         fake,
         {"check", "fake", "--set", "fake.expected_password=exit-status"},
         "",
         {},
         0,
         "",
         "Check 1: succeeded"},
        {"check does not succeed",
         fake,
         {"check", "fake", "--set", "fake.expected_password=other"},
         "",
         {},
         1,
         "",
         "Check 1: did not succeed"},
        {"meta-scan result ok", fake, {"metascan", "fake"}, "", {}, 0, "", "response code 0 (ok)"},
        {"scan results ok", fake, twice({"sensor", "fake"}, "0"), "", {}, 0, "", "Scan 2 of 2"},
        {"every scan result failed, and every scan ran",
         fake,
         twice({"sensor", "fake", "--set", "fake.fail_scan=true"}, "0"),
         "",
         {},
         1,
         "module_host: 2 of 2 results reported an error",
         "Scan 2 of 2"},
        {"check against the server", real, redfish(served, {"check"}), "", {}, 0, "", "Check 1: succeeded"},
        {"check against a refused port", real, redfish(refused, {"check"}), "", {}, 1, "", "Check 1: did not succeed"},
        {"power supplies listed", real, redfish(served, {"metascan", "power_supply"}), "", {}, 0, "", "2 entries"},
        {"a power supply without Status fails the meta-scan",
         real,
         redfish(served, {"metascan", "power_supply"}),
         "/redfish/v1/Chassis/1/Power",
         {.body = R"({"@odata.id": "/redfish/v1/Chassis/1/Power", "PowerSupplies": [{"MemberId": "0"}]})"},
         1,
         "module_host: 1 of 1 results reported an error",
         "response code 5 (error)"},
        {"meta-scan against a refused port",
         real,
         redfish(refused, {"metascan", "system_health"}),
         "",
         {},
         1,
         "module_host: 1 of 1 results reported an error",
         "response code 5 (error)"},
        {"meta-scan against a refused port, raw messages",
         real,
         redfish(refused, {"metascan", "system_health", "--json"}),
         "",
         {},
         1,
         "module_host: 1 of 1 results reported an error",
         "\"response_code\":5"},
        {"a drive at fault is a reading", real, redfish(served, volume_sensor), "", {}, 0, "", "#:error.drive_failed["},
        {"one scan of two failed",
         real,
         redfish(served, twice(volume_sensor, "1")),
         volume,
         {.status = 500, .times = 1},
         1,
         "module_host: 1 of 2 results reported an error",
         "Scan 2 of 2"},
        {"scan against a refused port",
         real,
         redfish(refused, supply_sensor),
         "",
         {},
         1,
         "module_host: 1 of 1 results reported an error",
         "response code 3 (error), error code 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one server, so a fault set for one of them has to be removed before the
        // next starts.
        server.clear_faults();
        if (!c.fault_path.empty()) {
            server.set_fault(c.fault_path, c.fault);
        }
        // Every case gets the same password. The fake's check therefore succeeds when it expects
        // "exit-status" and not when it expects "other".
        const auto result = run(c.arguments, {{"REDFISH_PASSWORD", "exit-status"}}, c.module);
        EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
        if (*c.err != '\0') {
            EXPECT_TRUE(contains(result.err, c.err)) << result.err;
        } else {
            // An empty expectation does not mean that stderr is empty, only that it holds no
            // summary of failed results.
            EXPECT_FALSE(contains(result.err, "reported an error")) << result.err;
        }
        EXPECT_TRUE(contains(result.out, c.out)) << result.out;
    }
}

// The module's description gives the proxy port 8080, which the host fills in when the user
// leaves it out: a proxy host alone is a proxy.
TEST_F(host_cli_test, a_proxy_host_alone_reaches_the_proxy_on_the_descriptions_port) {
    // The password differs from the one in the test above, but it must equal the one put into the
    // environment below.
    fr::server_options options;
    options.tree = MODULE_SOURCE_DIR "/testing/trees/small";
    options.credentials = fr::basic_credentials{"monitor", "proxy-port"};
    fr::fake_redfish_server server(options);
    // This peer stands in for the proxy and answers 403, so a check that goes through it must
    // fail. Its port has to be 8080, since that is the default under test, and cannot be picked
    // freely.
    test_peers::fault_options refusing;
    refusing.behaviour = test_peers::fault::reply;
    refusing.reply = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
    refusing.port = 8080;
    // The optional lets the peer be built inside the try block and still live until the end of the
    // test.
    std::optional<test_peers::fault_peer> listening;
    try {
        listening.emplace(refusing);
    } catch (const std::system_error& error) {
        // The skip also returns from the test body, so the peer is known to exist when it is
        // dereferenced below.
        GTEST_SKIP() << "127.0.0.1:8080 is taken (" << error.what()
                     << "); scripts/test.sh runs the tests in a network namespace of their own";
    }
    const auto& proxy = *listening;
    const std::string target = "127.0.0.1:" + std::to_string(server.port());
    const std::vector<std::string> check = {
        "check",  "--json",     "--host", "127.0.0.1", "--port",       std::to_string(server.port()),
        "--user", "monitor",    "--protocol", "http",  "--proxy-host", "127.0.0.1"};
    const harness::environment_changes password = {{"REDFISH_PASSWORD", "proxy-port"}};

    const auto proxied = run(check, password, REDFISH_MODULE_PATH);
    EXPECT_EQ(proxied.exit_code, 1) << proxied.err;
    EXPECT_EQ(logged_block(proxied)["settings"]["httpproxy.httpproxygroup.port"], "8080");
    // Exactly one connection shows that the proxy was used and that the refusal was not followed
    // by another attempt.
    EXPECT_EQ(proxy.connections(), 1);
    // rfind with position 0 matches only at the start of the text, so the request has to begin
    // with this line. The host asks for a tunnel with CONNECT although the protocol is plain http.
    EXPECT_EQ(proxy.received().rfind("CONNECT " + target + " HTTP/1.1\r\n", 0), 0U)
        << proxy.received();
    // Checked before the direct run, which does reach the server: the refused proxy must not be
    // bypassed.
    EXPECT_TRUE(server.requested_paths().empty());

    // A port given empty means no proxy, as before.
    auto direct_check = check;
    // An empty value counts as given, so the default of 8080 is not filled in and the proxy host
    // has no effect.
    direct_check.insert(direct_check.end(), {"--proxy-port", ""});
    const auto direct = run(direct_check, password, REDFISH_MODULE_PATH);
    EXPECT_EQ(direct.exit_code, 0) << direct.err;
    // The peer counts over its whole life, so a count that is still 1 means the second run did not
    // touch the proxy.
    EXPECT_EQ(proxy.connections(), 1);
    EXPECT_FALSE(server.requested_paths().empty());
}

TEST_F(host_cli_test, help_lists_itself_the_settings_the_module_does_not_use_and_the_exit_statuses) {
    const auto help = run({"--help"});
    // Stops the test on failure, because this output is the reference for everything that follows.
    ASSERT_EQ(help.exit_code, 0) << help.err;
    // The first element spells out its type because the type of the list is deduced from it; a
    // bare {"help"} gives the compiler nothing to deduce from. The last entry shows that --help
    // wins even after a complete command.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-h"}, {"help"}, {"metascan", "power_supply", "--help"}}) {
        SCOPED_TRACE(arguments.front());
        const auto same = run(arguments);
        EXPECT_EQ(same.exit_code, 0);
        EXPECT_EQ(same.out, help.out);
    }
    // Each entry is one stretch of the help text, and some run over several lines, so line breaks
    // and indentation are checked as well. A leading line break ties the text to the start of a
    // line. The defaults in parentheses, such as 60 and 8080, are part of the match.
    const char* lines[] = {
        "usage: module_host [options] <command>\n",
        "\n  -h, --help, help     this text\n",
        "\n  --interval S (60)    seconds between the scans of \"sensor\"; the module only checks it\n",
        ("\n  --timeout S (60), --ipversion IPv4|IPv6 (IPv4)\n"
         "                       read and checked by the module, but not used: every request has the\n"
         "                       fixed limit of 30 s and any IP version the host name resolves to\n"),
        ("\nexit status: 0 success; 1 an export returned non-zero, a check did not succeed, or a "
         "meta-scan\n  or scan result reported an error (a response code or error code other than 0;"),
        ("\n  64 bad options or input files, or a call the module refused for a setting named on "
         "stderr;\n  69 the module cannot be found or loaded\n"),
        "\n  --proxy-host H  --proxy-port P (8080)  --proxy-user U\n",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(contains(help.out, line)) << help.out;
    }
}

}  // namespace
