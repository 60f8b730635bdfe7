/*
 * Drives a module through its adapter, as a host would, and checks what comes out through the
 * callback. The adapter writes a begin line, a view of the settings block if there is one, and an
 * end line around each operation, and it lets exceptions pass, which leaves the end line out. The
 * module's own lines are told from those of sensors, checks and meta scans by logger number.
 * Construction only registers factories; the message service is made when it is first needed and
 * then reused.
 */
#include "blocks.hpp"
#include "recording_module.hpp"

#include <libzorihelper/message_service_interface.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::framework_test {
namespace {

using adapter_call = std::function<int(zh::module::module_instance_adapter&)>;

// Spares the callers the pointer and length that the adapter takes. The block must live until the
// call returns, which a reference to the caller's string ensures.
int create(zh::module::module_instance_adapter& adapter, int sensor_id, const std::string& block) {
    return adapter.create_sensor_instance(sensor_id, block.data(), static_cast<unsigned>(block.size()));
}

// The module's own runtime logger: the first runtime logger that writes.
nlohmann::json runtime_logger(const recording_module& module) {
    // Relies on the order of arrival: the module must have written a runtime line before any other
    // runtime logger did. Tests ensure this with a marker line or with a new module whose first
    // operation writes its begin line.
    for (const auto& message : module.of_type("log")) {
        if (message.json["log"] == "runtime") {
            return message.json["logger"];
        }
    }
    // A JSON null stands for a module that has not written a runtime line yet.
    return nullptr;
}

TEST(module_instance, refuses_a_null_callback_and_builds_nothing_else) {
    EXPECT_THROW(test_module(1, nullptr), std::invalid_argument);
}

TEST(module_instance, construction_adds_factories_in_order_and_writes_nothing) {
    // Set up by hand instead of through recording_module, so that the recorder can be inspected
    // right after construction.
    module_harness::message_recorder recorder;
    auto instance = std::make_unique<test_module>(3, recorder.callback());
    // The message-service factory of the base and the REST factory of the module class.
    EXPECT_EQ(instance->container->factories.entries.size(), 2U);
    // The dispatcher must hold the very same container, or it would not see the factories
    // registered there.
    EXPECT_EQ(instance->dispatcher->container, instance->container);
    // A registered factory does not run until something asks for its product.
    EXPECT_TRUE(instance->container->instances.entries.empty());

    // Ownership moves into the adapter and leaves the local pointer null, so the checks on the
    // instance have to come first.
    zh::module::module_instance_adapter adapter(std::move(instance));
    EXPECT_EQ(recorder.size(), 0U) << "building sends nothing and logs nothing";
}

TEST(module_instance, adapter_refuses_an_empty_instance_with_its_exact_text) {
    try {
        zh::module::module_instance_adapter adapter(nullptr);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "module_instance_adapter: module_instance must not be null");
    }
}

TEST(module_instance, log_lines_go_to_one_runtime_logger_at_severity_7_with_the_module_id) {
    recording_module module;
    module.adapter.log("first");
    module.adapter.log("second");
    const auto logs = module.of_type("log");
    ASSERT_EQ(logs.size(), 2U);
    for (const auto& line : logs) {
        EXPECT_EQ(line.module_id, recording_module::module_id);
        EXPECT_EQ(line.json["severity"], 7);
        EXPECT_EQ(line.json["log"], "runtime");
        // Comparing with the first line shows that the second call did not create another logger.
        EXPECT_EQ(line.json["logger"], logs.front().json["logger"]);
    }
}

TEST(module_instance_adapter, frames_each_operation_with_begin_view_and_end_lines) {
    const std::string sensor_block = test_block("test_sensor").serialize();
    struct frame_case {
        const char* name;
        adapter_call call;
        bool has_block;
    };
    // The order is part of the test, as all cases run on one module: sensor 1 is created first,
    // then scanned, and destroyed last.
    const std::vector<frame_case> cases{
        {"create_sensor_instance", [&](auto& a) { return create(a, 1, sensor_block); }, true},
        {"execute_sensor_scan", [](auto& a) { return a.execute_sensor_scan(1); }, false},
        {"execute_meta_scan",
         [](auto& a) {
             // The block is a local of the lambda because the adapter gets only a pointer to its
             // bytes, which must stay valid during the call.
             const std::string block = test_block("test_metascan").serialize();
             return a.execute_meta_scan(1, 4, block.data(), static_cast<unsigned>(block.size()));
         },
         true},
        {"execute_check",
         [](auto& a) {
             const std::string block = test_block("test_check").serialize();
             return a.execute_check(5, block.data(), static_cast<unsigned>(block.size()));
         },
         true},
        {"destroy_sensor_instance", [](auto& a) { return a.destroy_sensor_instance(1); }, false},
    };
    recording_module module;
    // Makes the module's logger write before any sensor, meta scan or check exists, so that
    // runtime_logger picks the right one.
    module.adapter.log("marker");
    const auto own_logger = runtime_logger(module);
    for (const auto& frame : cases) {
        SCOPED_TRACE(frame.name);
        // Each case is compared with the lines of its own operation, so those of the case before
        // must go.
        module.recorder.clear();
        EXPECT_EQ(frame.call(module.adapter), 0);
        const auto lines = module.lines_of_logger(own_logger);
        std::vector<std::string> expected{std::string("### Begin ") + frame.name + " ###"};
        if (frame.has_block) {
            ASSERT_GE(lines.size(), 2U);
            // The full text of the view is not predicted here. Copying it into the expected lines
            // makes the comparison below check its position and the number of lines, while the
            // next line checks its content.
            expected.push_back(lines[1]);
            // Both searches must stop at the same place, meaning that the first kind in the view
            // has a value beginning with "test_". In a view that starts with {"kind":"test_check"
            // both give 1.
            EXPECT_EQ(lines[1].find("\"kind\":\"test_"), lines[1].find("\"kind\"")) << lines[1];
        }
        // The three spaces after End give it the same width as Begin with its one space.
        expected.push_back(std::string("### End   ") + frame.name + " ###");
        EXPECT_EQ(lines, expected);
        for (const auto& message : module.of_type("log")) {
            // The operations' own loggers are in the same stream and may use other severities.
            if (message.json["logger"] == own_logger) {
                EXPECT_EQ(message.json["severity"], 7);
            }
        }
    }
}

TEST(module_instance_adapter, the_json_view_masks_secrets) {
    recording_module module;
    auto block = test_block("test_sensor");
    block.set_secret("redfish_credentials_section.credentials_group.password", "s3cr3t-pw");
    ASSERT_EQ(create(module.adapter, 1, block.serialize()), 0);
    const auto lines = module.log_lines("runtime");
    ASSERT_GE(lines.size(), 2U);
    // The second line is the view of the block. The secret must be replaced by the mask, so the
    // test looks for both the missing password and the asterisks.
    EXPECT_EQ(lines[1].find("s3cr3t-pw"), std::string::npos);
    EXPECT_NE(lines[1].find("********"), std::string::npos);
    // Searches the raw text of every recorded message, since the password must not leave the
    // module by any other route either.
    for (const auto& message : module.recorder.messages()) {
        EXPECT_EQ(message.raw.find("s3cr3t-pw"), std::string::npos) << message.raw;
    }
}

TEST(module_instance_adapter, a_failing_dispatcher_leaves_the_frame_open_and_propagates) {
    struct failing_case {
        const char* name;
        adapter_call call;
        std::vector<std::string> expected_prefix;  // the lines before the missing end line
    };
    // This block is well formed and fails only when its kind is looked up. The malformed one fails
    // earlier, before a view can be written.
    const std::string unknown = test_block("no_such_kind").serialize();
    const std::string not_json = "{not json";
    const std::vector<failing_case> cases{
        {"unknown kind", [&](auto& a) { return create(a, 1, unknown); },
         {"### Begin create_sensor_instance ###"}},
        {"malformed block", [&](auto& a) { return create(a, 1, not_json); },
         {"### Begin create_sensor_instance ###"}},
        {"unknown sensor id", [](auto& a) { return a.execute_sensor_scan(99); }, {"### Begin execute_sensor_scan ###"}},
        {"destroy unknown id", [](auto& a) { return a.destroy_sensor_instance(99); },
         {"### Begin destroy_sensor_instance ###"}},
        {"null block with a size", [](auto& a) { return a.execute_check(1, nullptr, 10); },
         {"### Begin execute_check ###"}},
    };
    for (const auto& failing : cases) {
        SCOPED_TRACE(failing.name);
        // With a new module the begin line of the failing call is the first runtime line, so no
        // marker is needed to find the logger.
        recording_module module;
        EXPECT_ANY_THROW(failing.call(module.adapter));
        auto lines = module.lines_of_logger(runtime_logger(module));
        // The unknown kind's block is valid, so its JSON view stands after the begin line.
        if (std::string(failing.name) == "unknown kind") {
            ASSERT_EQ(lines.size(), 2U);
            // Removes the view, whose text is not compared, so that this case too is left with
            // just its begin line.
            lines.pop_back();
        }
        // Comparing all lines proves that the end line is missing after a failure.
        EXPECT_EQ(lines, failing.expected_prefix);
        EXPECT_TRUE(module.of_type("sensor_scan_result").empty());
    }
}

TEST(module_instance_adapter, an_exception_of_any_type_passes_through_unchanged) {
    recording_module module;
    // Creating the sensor succeeds because its work, which throws the int, does not run until the
    // scan.
    ASSERT_EQ(create(module.adapter, 1, test_block("test_sensor", "int").serialize()), 0);
    EXPECT_THROW(module.adapter.execute_sensor_scan(1), int);
    EXPECT_EQ(module.log_lines("runtime").back(), "### Begin execute_sensor_scan ###");
    // Returning 0 shows that the failed scan left the sensor registered, as destroying an unknown
    // id throws.
    EXPECT_EQ(module.adapter.destroy_sensor_instance(1), 0) << "the sensor stays usable";
}

TEST(module_instance_adapter, module_information_is_sent_with_the_flag_through_one_service) {
    recording_module module;
    auto& instances = module.instance->container->instances;
    // Has to be checked before the first call, because that call creates the service.
    EXPECT_FALSE(instances.has_instance<zh::messaging::message_service_interface>());
    // Holding the first service keeps it alive, so a replacement could not appear at the same
    // address and pass for the same object.
    std::shared_ptr<zh::messaging::message_service_interface> first_service;
    for (const bool load_languages : {true, false}) {
        SCOPED_TRACE(load_languages);
        // The log and the information message are counted separately for each value of the flag.
        module.recorder.clear();
        module.adapter.get_module_information(load_languages);
        EXPECT_EQ(module.log_lines("runtime"),
                  (std::vector<std::string>{"### Begin get_module_information ###",
                                            std::string("Do loadLanguages: ") + (load_languages ? "Yes" : "No"),
                                            "### End   get_module_information ###"}));
        const auto information = module.of_type("module_information");
        ASSERT_EQ(information.size(), 1U);
        EXPECT_EQ(information[0].module_id, recording_module::module_id);
        EXPECT_EQ(information[0].json["load_languages"], load_languages);
        // The flag is passed along in the message but does not change the document.
        EXPECT_EQ(information[0].json["document"], R"({"test":"module information"})");
        // Made by the first call, kept for the second.
        const auto service = instances.get<zh::messaging::message_service_interface>();
        ASSERT_NE(service, nullptr);
        // The first pass only remembers the service, and the second compares against it.
        if (!first_service) {
            first_service = service;
        }
        EXPECT_EQ(service, first_service);
    }
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::framework_test
