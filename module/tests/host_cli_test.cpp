// The host stand-in drives the built module through its exports.
#include <module_harness/program_runner.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvolin::monitoring_modules {
namespace {

// Puts the host program and the module option ahead of the caller's arguments, so {"info"} runs as
// host path, --module, module path, info. The vector is taken by value because it is extended in
// place.
module_harness::program_result run_host(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {MODULE_HOST_PATH, "--module", REDFISH_MODULE_PATH});
    return module_harness::run_program(arguments);
}

TEST(host_cli_module, prints_the_module_information) {
    const auto result = run_host({"info"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find("Module information"), std::string::npos) << result.out.substr(0, 200);
    EXPECT_NE(result.out.find("\"redfish_check\""), std::string::npos);
}

TEST(host_cli_module, every_raw_message_with_json_carries_the_document_and_the_frame) {
    const auto result = run_host({"--json", "info", "--load-languages"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The match includes the JSON key and quotes, so the frame line has to arrive as a message's
    // whole text; the same words printed as plain log output would not satisfy it.
    EXPECT_NE(result.out.find("\"text\":\"### Begin get_module_information ###\""), std::string::npos);
    EXPECT_NE(result.out.find("\"text\":\"Do loadLanguages: Yes\""), std::string::npos);
    EXPECT_NE(result.out.find("\"type\":\"module_information\",\"load_languages\":true"), std::string::npos);
}

TEST(host_cli_module, a_create_of_an_unknown_kind_is_rejected_clearly) {
    const auto result = run_host({"--log", "sensor", "no_such_kind", "--scans", "1"});
    // The host's own exit status, separate from the module's return code 2, which is looked for in
    // the error text below.
    EXPECT_EQ(result.exit_code, 64);
    EXPECT_NE(result.err.find("CreateSensorInstance returned 2"), std::string::npos) << result.err;
    // The command line names no_such_kind, while the message carries the kind with _sensor
    // appended.
    EXPECT_NE(result.err.find("kind: the module describes no sensor \"no_such_kind_sensor\""),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("### Begin create_sensor_instance ###"), std::string::npos) << result.out;
    // Begin without End shows that the call was entered but did not reach its closing line. Keep
    // the spacing identical to the logged text: a misspelt marker would also be absent, and this
    // check would pass regardless.
    EXPECT_EQ(result.out.find("### End   create_sensor_instance ###"), std::string::npos);
}

}  // namespace
}  // namespace tarvolin::monitoring_modules
