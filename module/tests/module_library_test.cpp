// The module libraries driven through their exports only, loaded with dlopen.
#include <module_harness/message_recorder.hpp>
#include <module_harness/module_library.hpp>
#include <module_harness/program_runner.hpp>
#include <module_harness/settings_block.hpp>
#include <redfish/module_information.hpp>
#include <test_peers/local_http_server.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules {
namespace {

using module_harness::message_recorder;
using module_harness::module_library;
using lines = std::vector<std::string>;

// Must match the text that InitializeModule logs, character for character.
const char* const already_initialized = "InitializeModule called on already initialized module.";

// Keeps the lines of the runtime log in the order they were sent; lines of a sensor's own log are
// left out.
lines runtime_lines(const message_recorder& recorder) {
    lines found;
    for (const auto& message : recorder.of_type("log")) {
        if (message.json["log"] == "runtime") {
            found.push_back(message.json["text"]);
        }
    }
    return found;
}

// Serialises a settings block for a kind. The work value steers the test classes: ok is the normal
// case, and int makes them throw something that is not a std exception.
std::string block(const std::string& kind, const std::string& work = "ok") {
    auto settings = module_harness::default_block(kind);
    settings.set("test.work", work);
    return settings.serialize();
}

TEST(module_exports, each_library_exports_exactly_the_module_interface) {
    // The last two are the mangled C++ functions. Mangling covers the parameters, here an unsigned
    // long and a pointer to a function taking unsigned long, void* and unsigned int, so changing
    // one of these types changes the name and fails the test.
    const std::set<std::string> expected{
        "GetApiLevel", "InitializeModule", "CleanupModule", "GetModuleInformation", "CreateSensorInstance",
        "ExecuteSensorScan", "DestroySensorInstance", "ExecuteMetaScan", "ExecuteCheck",
        "_ZN8tarvolin18monitoring_modules13get_api_levelEv",
        "_ZN8tarvolin18monitoring_modules22create_module_instanceEmPFvmPvjE"};
    for (const char* path : {REDFISH_MODULE_PATH, TEST_MODULE_PATH}) {
        SCOPED_TRACE(path);
        // nm lists the dynamic symbols that the library defines itself; imported ones are left
        // out.
        const auto listed = module_harness::run_program({NM_PATH, "-D", "--defined-only", path});
        ASSERT_EQ(listed.exit_code, 0) << listed.err;
        std::set<std::string> names;
        std::istringstream output(listed.out);
        std::string address, kind, name;
        // A defined symbol has three columns: address, kind and name. Kind T is a global function
        // in the code section, so an exported variable or weak template function fails here.
        while (output >> address >> kind >> name) {
            EXPECT_EQ(kind, "T") << name;
            names.insert(name);
        }
        EXPECT_EQ(names, expected);
    }
}

// The exports behave alike in both libraries where no kind is needed.
class export_state_test : public ::testing::TestWithParam<const char*> {
protected:
    // A test may already have unloaded the library, and then there is nothing left to call.
    void TearDown() override {
        if (library.loaded()) {
            library.cleanup_module();
        }
    }

    std::string unknown = block("no_such_kind");
    // gtest builds a new fixture for each test, so no test inherits the library object of another.
    module_library library{GetParam()};
};

// The level is a constant that does not depend on the module, so it is the same before, during and
// after its life. Starting and cleaning up send no message either.
TEST_P(export_state_test, api_level_is_6_in_every_state) {
    message_recorder recorder;
    EXPECT_EQ(library.get_api_level(), 6);
    ASSERT_EQ(library.initialize_module(1, recorder.callback()), 0);
    EXPECT_EQ(library.get_api_level(), 6);
    EXPECT_EQ(library.cleanup_module(), 0);
    EXPECT_EQ(library.get_api_level(), 6);
    EXPECT_EQ(recorder.size(), 0U);
}

TEST_P(export_state_test, uninitialised_calls_return_3_and_never_call_back) {
    message_recorder recorder;
    // Starting and cleaning up first gives the library a callback it once knew, which the calls
    // below must no longer use.
    ASSERT_EQ(library.initialize_module(1, recorder.callback()), 0);
    ASSERT_EQ(library.cleanup_module(), 0);
    // The counter is shared by the recorders, so it is compared with its value from before the
    // calls.
    const auto strays = message_recorder::stray_messages();
    for (const bool null_data : {true, false}) {
        SCOPED_TRACE(null_data);
        const void* data = null_data ? nullptr : unknown.data();
        // The size stays above zero even with null data, so a call that looked at the block before
        // checking for a module would read through a null pointer.
        const auto size = static_cast<unsigned>(unknown.size());
        EXPECT_EQ(library.create_sensor_instance(1, data, size), 3);
        EXPECT_EQ(library.execute_sensor_scan(1), 3);
        EXPECT_EQ(library.destroy_sensor_instance(1), 3);
        EXPECT_EQ(library.execute_meta_scan(1, 1, data, size), 3);
        EXPECT_EQ(library.execute_check(1, data, size), 3);
        // Returns nothing, so only the message counts below can show that it did nothing.
        library.get_module_information(true);
    }
    EXPECT_EQ(recorder.size(), 0U);
    EXPECT_EQ(message_recorder::stray_messages(), strays);
}

TEST_P(export_state_test, a_null_callback_is_refused_and_builds_nothing) {
    message_recorder recorder;
    EXPECT_EQ(library.initialize_module(1, nullptr), 1);
    EXPECT_EQ(library.execute_sensor_scan(1), 3) << "still uninitialised";
    EXPECT_EQ(library.initialize_module(2, recorder.callback()), 0);
    // 2 instead of 3: a module exists now, and the unknown sensor id made the work throw.
    EXPECT_EQ(library.execute_sensor_scan(1), 2);
    for (const auto& message : recorder.messages()) {
        // Messages carry the id of the accepted call, so the refused id 1 left no trace.
        EXPECT_EQ(message.module_id, 2U);
    }
}

// The second call changes nothing: the first module reports it under its own id and goes on
// working, and the second callback is never used.
TEST_P(export_state_test, a_second_initialisation_is_logged_by_the_first_module_and_refused) {
    message_recorder first;
    message_recorder second;
    ASSERT_EQ(library.initialize_module(11, first.callback()), 0);
    EXPECT_EQ(library.initialize_module(22, second.callback()), 1);
    const auto logs = first.of_type("log");
    ASSERT_EQ(logs.size(), 1U);
    EXPECT_EQ(logs[0].module_id, 11U);
    EXPECT_EQ(logs[0].json["text"], already_initialized);
    EXPECT_EQ(logs[0].json["severity"], 7);
    // Shows that the first module still answers after the refusal.
    library.get_module_information(false);
    EXPECT_EQ(first.count_of_type("module_information"), 1U);
    for (const auto& message : first.messages()) {
        EXPECT_EQ(message.module_id, 11U);
    }
    EXPECT_EQ(second.size(), 0U);
}

TEST_P(export_state_test, cleanup_always_returns_0_and_a_new_module_starts_afresh) {
    // Cleaning up without a module is allowed and may be repeated.
    EXPECT_EQ(library.cleanup_module(), 0);
    EXPECT_EQ(library.cleanup_module(), 0);
    message_recorder first;
    message_recorder second;
    ASSERT_EQ(library.initialize_module(1, first.callback()), 0);
    library.get_module_information(true);
    ASSERT_EQ(library.cleanup_module(), 0);
    // Empties the first recorder so that a later message in it could only come from the new module
    // using the old callback.
    first.clear();
    ASSERT_EQ(library.initialize_module(2, second.callback()), 0);
    library.get_module_information(true);
    EXPECT_EQ(first.size(), 0U);
    // The loop below would pass on an empty list, so there must be messages to look at.
    ASSERT_FALSE(second.messages().empty());
    for (const auto& message : second.messages()) {
        EXPECT_EQ(message.module_id, 2U);
    }
}

TEST_P(export_state_test, module_information_is_framed_and_sent_with_the_flag) {
    message_recorder recorder;
    ASSERT_EQ(library.initialize_module(5, recorder.callback()), 0);
    for (const bool load_languages : {true, false}) {
        SCOPED_TRACE(load_languages);
        recorder.clear();
        library.get_module_information(load_languages);
        // Compares the whole list, which also fixes the order and rules out further runtime lines.
        EXPECT_EQ(runtime_lines(recorder),
                  (lines{"### Begin get_module_information ###",
                         std::string("Do loadLanguages: ") + (load_languages ? "Yes" : "No"),
                         "### End   get_module_information ###"}));
        const auto information = recorder.of_type("module_information");
        ASSERT_EQ(information.size(), 1U);
        EXPECT_EQ(information[0].json["load_languages"], load_languages);
    }
}

// The adapter logs the begin line before it does the work. When the work throws, the end line is
// skipped and the export turns the exception into 2.
TEST_P(export_state_test, failures_below_the_adapter_return_2_and_leave_the_end_line_out) {
    struct failing_call {
        const char* name;
        std::function<int(const module_library&)> call;
        std::size_t lines_logged;  // the begin line, and the JSON view of a readable block
    };
    const std::string not_json = "not json";
    // A block that can be read logs two lines, the begin line and its JSON view, even if its kind
    // is unknown. A malformed, null or empty block stops after the begin line, as do the calls
    // that take no block.
    const std::vector<failing_call> cases{
        {"create of an unknown kind", [&](auto& l) { return l.create_sensor_instance(1, unknown); }, 2},
        {"create with a malformed block", [&](auto& l) { return l.create_sensor_instance(1, not_json); }, 1},
        {"create with a null block", [](auto& l) { return l.create_sensor_instance(1, nullptr, 5); }, 1},
        {"scan of an unknown id", [](auto& l) { return l.execute_sensor_scan(1); }, 1},
        {"destroy of an unknown id", [](auto& l) { return l.destroy_sensor_instance(1); }, 1},
        {"meta-scan of an unknown kind", [&](auto& l) { return l.execute_meta_scan(1, 1, unknown); }, 2},
        {"check of an unknown kind", [&](auto& l) { return l.execute_check(1, unknown); }, 2},
        {"check with an empty block", [](auto& l) { return l.execute_check(1, ""); }, 1},
    };
    message_recorder recorder;
    ASSERT_EQ(library.initialize_module(5, recorder.callback()), 0);
    for (const auto& failing : cases) {
        SCOPED_TRACE(failing.name);
        // Each case counts its messages from zero.
        recorder.clear();
        EXPECT_EQ(failing.call(library), 2);
        const auto logged = runtime_lines(recorder);
        ASSERT_EQ(logged.size(), failing.lines_logged);
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(logged.front().rfind("### Begin ", 0), 0U);
        // The total equals the number of runtime lines, so no message of another type was sent.
        EXPECT_EQ(recorder.size(), failing.lines_logged) << "no result, no announcement";
    }
}

// No cleanup call is made: the library's own global has to destroy the module while it is being
// unloaded.
TEST_P(export_state_test, unloading_while_initialised_ends_the_module) {
    message_recorder recorder;
    ASSERT_EQ(library.initialize_module(5, recorder.callback()), 0);
    library.get_module_information(true);
    EXPECT_TRUE(library.unload());
    // dlclose may leave a library mapped, for example while something else still refers to it, and
    // then its globals would not be destroyed.
    EXPECT_FALSE(module_library::is_resident(GetParam()));
}

// Named after the library file, without "lib": the path itself would make names that change with
// the build tree.
std::string library_name(const ::testing::TestParamInfo<const char*>& info) {
    // A file libabc.so has the stem libabc and gives the name abc. A stem shorter than three
    // characters would make substr throw.
    return std::filesystem::path(info.param).stem().string().substr(3);
}

// Runs every test of the fixture once for each of the two libraries.
INSTANTIATE_TEST_SUITE_P(libraries, export_state_test, ::testing::Values(REDFISH_MODULE_PATH, TEST_MODULE_PATH),
                         library_name);

TEST(redfish_module, sends_the_module_information_document_byte_for_byte) {
    module_library library(REDFISH_MODULE_PATH);
    message_recorder recorder;
    ASSERT_EQ(library.initialize_module(5, recorder.callback()), 0);
    library.get_module_information(true);
    const auto information = recorder.first_of_type("module_information");
    // Stops the test here if no message came, since the next line reads the optional.
    ASSERT_TRUE(information.has_value());
    EXPECT_EQ(information->json["document"].get<std::string>(), redfish::module_information);
    // There is no fixture here to clean up, so the test does it itself.
    library.cleanup_module();
}

// A server that has no Redfish service: every kind answers through the exports with its error
// result, and the sensors keep their clients until the library is unloaded.
TEST(redfish_module, registered_kinds_answer_through_the_exports_and_unload_cleanly) {
    test_peers::local_http_server server;
    server.start();
    // Points a default block at the local server by changing protocol and port only.
    const auto towards_server = [&](const std::string& kind) {
        auto settings = module_harness::default_block(kind);
        settings.set(module_harness::setting_keys::protocol, "http")
            .set(module_harness::setting_keys::port, std::to_string(server.port()));
        return settings.serialize();
    };
    module_library library(REDFISH_MODULE_PATH);
    message_recorder recorder;
    ASSERT_EQ(library.initialize_module(5, recorder.callback()), 0);

    int sensor_id = 0;
    for (const std::string base : {"system_health", "virtual_disk", "power_supply"}) {
        SCOPED_TRACE(base);
        // The ids 1 to 3 are never destroyed in the loop, so all three sensors are still alive
        // when the library is unloaded.
        ++sensor_id;
        recorder.clear();
        ASSERT_EQ(library.create_sensor_instance(sensor_id, towards_server(base + "_sensor")), 0);
        EXPECT_EQ(runtime_lines(recorder).back(), "### End   create_sensor_instance ###");
        // Two levels of result: the export returns 0 because the scan delivered an answer, while
        // the failure itself is in the response code of the message.
        ASSERT_EQ(library.execute_sensor_scan(sensor_id), 0);
        ASSERT_EQ(recorder.count_of_type("sensor_scan_result"), 1U);
        EXPECT_EQ(recorder.first_of_type("sensor_scan_result")->json["response_code"], 3);

        ASSERT_EQ(library.execute_meta_scan(sensor_id, 3, towards_server(base + "_metascan")), 0);
        ASSERT_EQ(recorder.count_of_type("meta_scan_result"), 1U);
        EXPECT_EQ(recorder.first_of_type("meta_scan_result")->json["response_code"], 5);
    }

    recorder.clear();
    // The check follows the same pattern: the call returns 0 and its message reports no success.
    ASSERT_EQ(library.execute_check(2, towards_server("redfish_check")), 0);
    ASSERT_EQ(recorder.count_of_type("check_result"), 1U);
    EXPECT_EQ(recorder.first_of_type("check_result")->json["success"], false);

    // Unloading destroys the three sensors, their clients and transports inside dlclose().
    recorder.clear();
    EXPECT_TRUE(library.unload());
    std::size_t banners = 0;
    for (const auto& line : recorder.of_type("log")) {
        // The text has to match exactly, including the two spaces before the closing signs.
        banners += line.json["text"] == "#################### Cleaning Up  ####################" ? 1 : 0;
    }
    // One banner for each sensor; fewer would mean that a sensor was not destroyed.
    EXPECT_EQ(banners, 3U);
}

// Rows that need registered kinds, with the test classes behind the same exports.
class test_module_exports_test : public ::testing::Test {
protected:
    // A failed assertion in SetUp keeps gtest from running the test body, so the tests can rely on
    // a started module.
    void SetUp() override { ASSERT_EQ(library.initialize_module(9, recorder.callback()), 0); }
    // The recorder is declared after the library and is therefore destroyed before it. Cleaning up
    // here lets the sensors send their last lines while the recorder still exists.
    void TearDown() override {
        if (library.loaded()) {
            library.cleanup_module();
        }
    }

    // Counterpart of runtime_lines for the log of one sensor, picked by its id.
    lines sensor_lines(int sensor_id) const {
        lines found;
        for (const auto& message : recorder.of_type("log")) {
            if (message.json["log"] == "sensor" && message.json["sensor_id"] == sensor_id) {
                found.push_back(message.json["text"]);
            }
        }
        return found;
    }

    module_library library{TEST_MODULE_PATH};
    message_recorder recorder;
};

TEST_F(test_module_exports_test, the_dispatcher_result_passes_and_every_frame_closes) {
    struct framed_call {
        const char* name;
        std::function<int(const module_library&)> call;
    };
    // The order matters: the sensor is created first, scanned while it exists and destroyed last,
    // under the same id 1.
    const std::vector<framed_call> cases{
        {"create_sensor_instance", [](auto& l) { return l.create_sensor_instance(1, block("test_sensor")); }},
        {"execute_sensor_scan", [](auto& l) { return l.execute_sensor_scan(1); }},
        {"execute_meta_scan", [](auto& l) { return l.execute_meta_scan(1, 3, block("test_metascan")); }},
        {"execute_check", [](auto& l) { return l.execute_check(4, block("test_check")); }},
        {"destroy_sensor_instance", [](auto& l) { return l.destroy_sensor_instance(1); }},
    };
    for (const auto& framed : cases) {
        SCOPED_TRACE(framed.name);
        recorder.clear();
        EXPECT_EQ(framed.call(library), 0);
        const auto logged = runtime_lines(recorder);
        // front and back need at least one line, so an empty log ends the test here.
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged.front(), std::string("### Begin ") + framed.name + " ###");
        // End is followed by three spaces, which lines it up with Begin.
        EXPECT_EQ(logged.back(), std::string("### End   ") + framed.name + " ###");
    }
}

// A thrown int passes by handlers for std::exception, so only a catch-all in the library can turn
// it into a return code.
TEST_F(test_module_exports_test, an_exception_of_no_std_type_becomes_2) {
    // Creating the sensor succeeds; the exception comes from the scan.
    ASSERT_EQ(library.create_sensor_instance(1, block("test_sensor", "int")), 0);
    EXPECT_EQ(library.execute_sensor_scan(1), 2);
    EXPECT_EQ(library.execute_meta_scan(1, 1, block("test_metascan", "int")), 2);
    EXPECT_EQ(library.execute_check(1, block("test_check", "int")), 2);
    // Destroying an unknown id would return 2, so 0 proves that the failed scan did not remove the
    // sensor.
    EXPECT_EQ(library.destroy_sensor_instance(1), 0) << "the sensor survived";
}

TEST_F(test_module_exports_test, a_module_after_cleanup_holds_none_of_the_old_sensors) {
    ASSERT_EQ(library.create_sensor_instance(1, block("test_sensor")), 0);
    ASSERT_EQ(library.cleanup_module(), 0);
    // The banner comes last because the sensor writes it when it is destroyed, here during the
    // cleanup.
    EXPECT_EQ(sensor_lines(1).back(), "#################### Cleaning Up  ####################");
    message_recorder second;
    ASSERT_EQ(library.initialize_module(10, second.callback()), 0);
    // The new module does not know id 1 and answers 2, as for an id that was never created.
    EXPECT_EQ(library.execute_sensor_scan(1), 2);
    EXPECT_EQ(library.create_sensor_instance(1, block("test_sensor")), 0) << "the id is free again";
    for (const auto& message : second.messages()) {
        EXPECT_EQ(message.module_id, 10U);
    }
}

// Unloading a module the host did not clean up destroys its sensors inside dlclose(), while
// libcurl is still initialised for the transport a sensor holds, and sends their banners.
TEST_F(test_module_exports_test, unloading_while_initialised_destroys_sensors_and_their_transports) {
    test_peers::local_http_server server;
    // Gives the sensor's request a small JSON answer, so that its scan can succeed.
    server.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    server.start();
    auto settings = module_harness::default_block("test_sensor");
    // The work value rest makes the scan use a transport to the port given beside it.
    settings.set("test.work", "rest").set("test.port", std::to_string(server.port()));
    ASSERT_EQ(library.create_sensor_instance(1, settings.serialize()), 0);
    // A second sensor without a transport shows that the unload reaches both kinds.
    ASSERT_EQ(library.create_sensor_instance(2, block("test_sensor")), 0);
    // The scan has to come before the unload so that sensor 1 holds a transport that has been
    // used.
    ASSERT_EQ(library.execute_sensor_scan(1), 0);
    EXPECT_EQ(recorder.of_type("sensor_scan_result").back().json["response_code"], 0);
    recorder.clear();
    EXPECT_TRUE(library.unload());
    EXPECT_FALSE(module_library::is_resident(TEST_MODULE_PATH));
    // Comparing the whole list shows that the banner is sent once and that nothing else is logged
    // for the sensor.
    EXPECT_EQ(sensor_lines(1), lines{"#################### Cleaning Up  ####################"});
    EXPECT_EQ(sensor_lines(2), lines{"#################### Cleaning Up  ####################"});
}

}  // namespace
}  // namespace tarvolin::monitoring_modules
