/*
 * Loads a fake module as a shared library and checks loading, symbol lookup, status codes, message
 * delivery and unloading. The fixture pairs one recorder with one library: initialize hands the
 * recorder's callback to the module, and the tests look up by type what the module sent through
 * it. Most exports are useful only after initialize; before it the module answers 3. Two tests
 * also open libraries of their own, to check load errors and a fresh start after unloading.
 */
#include <module_harness/exceptions.hpp>
#include <module_harness/message_recorder.hpp>
#include <module_harness/module_library.hpp>
#include <module_harness/settings_block.hpp>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace harness = tarvolin::monitoring_modules::module_harness;

namespace {

class module_library_test : public ::testing::Test {
protected:
    // A test may unload the library itself, so cleanup runs only while it is still loaded.
    void TearDown() override {
        if (library.loaded()) {
            library.cleanup_module();
        }
    }

    int initialize(std::uint64_t module_id = 7) {
        return library.initialize_module(module_id, recorder.callback());
    }

    harness::message_recorder recorder;  // outlives the library, whose unload may still send
    harness::module_library library{FAKE_MODULE_PATH};
};

TEST_F(module_library_test, loads_locally_and_resolves_every_export) {
    EXPECT_EQ(library.get_api_level(), 6);
    EXPECT_TRUE(harness::module_library::is_resident(FAKE_MODULE_PATH));
    // RTLD_LOCAL: the module's names do not enter the global scope.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "InitializeModule"), nullptr);
    EXPECT_NE(library.exports().ExecuteCheck, nullptr);
}

TEST(module_library_load, reports_a_missing_file_and_a_missing_export) {
    try {
        // The constructor does the loading, so the error surfaces here and its text must name the
        // path.
        harness::module_library missing("/nonexistent/libnothing.so");
        FAIL() << "loaded a missing file";
    } catch (const harness::exceptions::load_error& error) {
        EXPECT_NE(std::string(error.what()).find("/nonexistent/libnothing.so"), std::string::npos);
    }
    try {
        harness::module_library incomplete(FAKE_MODULE_WITHOUT_CHECK_PATH);
        FAIL() << "loaded a library without ExecuteCheck";
    } catch (const harness::exceptions::missing_export& error) {
        EXPECT_NE(std::string(error.what()).find("ExecuteCheck"), std::string::npos);
    }
    // No destructor runs for an object whose constructor threw, so the half-loaded library must
    // already have been released when the exception leaves.
    EXPECT_FALSE(harness::module_library::is_resident(FAKE_MODULE_WITHOUT_CHECK_PATH));
}

TEST_F(module_library_test, uninitialised_module_answers_three_and_sends_nothing) {
    EXPECT_EQ(library.create_sensor_instance(1, nullptr, 10), 3);
    EXPECT_EQ(library.execute_sensor_scan(1), 3);
    EXPECT_EQ(library.destroy_sensor_instance(1), 3);
    EXPECT_EQ(library.execute_meta_scan(1, 1, nullptr, 0), 3);
    EXPECT_EQ(library.execute_check(1, nullptr, 0), 3);
    // No status is checked for this call; the empty recorder below shows that it did nothing.
    library.get_module_information(true);
    EXPECT_EQ(recorder.size(), 0U);
}

TEST_F(module_library_test, module_information_travels_with_the_module_id_and_flag) {
    ASSERT_EQ(initialize(42), 0);
    for (const bool load_languages : {true, false}) {
        SCOPED_TRACE(load_languages);
        // Without this, first_of_type would find the message of the first round again, and the log
        // count would reach 4 in the second.
        recorder.clear();
        library.get_module_information(load_languages);
        const auto information = recorder.first_of_type("module_information");
        ASSERT_TRUE(information.has_value());
        EXPECT_EQ(information->module_id, 42U);
        EXPECT_EQ(information->json["load_languages"], load_languages);
        EXPECT_TRUE(information->json["document"].is_string());
        EXPECT_EQ(recorder.count_of_type("log"), 2U);
    }
}

TEST_F(module_library_test, second_initialisation_logs_through_the_first_callback) {
    harness::message_recorder second;
    ASSERT_EQ(initialize(1), 0);
    // The second call answers 1 and changes nothing: its own recorder stays empty, and the log
    // entry arrives at the first one with module id 1, not 2.
    EXPECT_EQ(library.initialize_module(2, second.callback()), 1);
    EXPECT_EQ(second.size(), 0U);
    ASSERT_EQ(recorder.log_texts(),
              std::vector<std::string>{"InitializeModule called on already initialized module."});
    EXPECT_EQ(recorder.messages().front().module_id, 1U);
}

TEST_F(module_library_test, sensor_lifecycle_through_the_exports) {
    ASSERT_EQ(initialize(), 0);
    const std::string block =
        harness::default_block("fake_sensor").add_channel(0, "Voltage").serialize();
    ASSERT_EQ(library.create_sensor_instance(5, block), 0);
    // An id already in use answers 2, and so does a scan of the destroyed sensor at the end.
    EXPECT_EQ(library.create_sensor_instance(5, block), 2);
    // The host listed channel 0, so only channel 1 is announced.
    const auto channels = recorder.of_type("dynamic_channel");
    ASSERT_EQ(channels.size(), 1U);
    EXPECT_EQ(channels[0].json["channel"]["id"], 1);

    ASSERT_EQ(library.execute_sensor_scan(5), 0);
    const auto result = recorder.first_of_type("sensor_scan_result");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->json["sensor_id"], 5);
    // The scan returns a value for both channels, although only channel 1 had to be announced.
    EXPECT_EQ(result->json["values"].size(), 2U);
    EXPECT_EQ(library.destroy_sensor_instance(5), 0);
    EXPECT_EQ(library.execute_sensor_scan(5), 2);
}

TEST_F(module_library_test, unload_while_initialised_still_delivers_messages) {
    ASSERT_EQ(initialize(9), 0);
    // No cleanup_module comes first, so the module sends its last message while being unloaded,
    // through a callback that must still work.
    EXPECT_TRUE(library.unload());
    EXPECT_FALSE(library.loaded());
    EXPECT_THROW(library.exports(), harness::exceptions::not_loaded);
    // Unloading twice is allowed and still reports success.
    EXPECT_TRUE(library.unload());
    // This has to hold before the reload: dlopen on a library still in memory returns the same
    // copy with its old state.
    EXPECT_FALSE(harness::module_library::is_resident(FAKE_MODULE_PATH));
    ASSERT_EQ(recorder.log_texts(),
              std::vector<std::string>{"fake module unloaded while initialised"});

    // Loaded again, the module starts uninitialised.
    harness::module_library again(FAKE_MODULE_PATH);
    EXPECT_EQ(again.execute_sensor_scan(1), 3);
}

}  // namespace
