/*
 * Checks what a sensor built on the sensor template logs and sends to the host when it is created,
 * scanned and destroyed. Each test but the one without a log factory drives a recording_module,
 * then filters the recorded messages by type, log or sensor id and compares them with what is
 * expected. The scan tests share a fixture that empties the recorder after creation, so their
 * expectations start after the creation messages. live_sensors is one counter for the whole
 * process, so the exact counts expected here need the sensors of earlier tests to be gone.
 */
#include "blocks.hpp"
#include "recording_module.hpp"

#include <libzorihelper/library_exceptions.hpp>
#include <libzorihelper/log_registration.hpp>
#include <libzorihelper/module/sensor_registration.hpp>
#include <libzorihelper/sensor_data_wrapper.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::framework_test {
namespace {

const std::string initializing = "#################### Initializing ####################";
const std::string version_line = "Test Sensor version is: 1.2.3\n";
const std::string enter_line = "#################### Enter sensor scan ####################";
// Two spaces stand before the closing signs here and in the clean-up banner; the lines are
// compared whole, so spacing counts.
const std::string exit_line = "#################### Exit sensor scan  ####################";
const std::string cleaning_up = "#################### Cleaning Up  ####################";

using lines = std::vector<std::string>;

// Keeps the order of the messages and any repeats: a channel announced twice would give {0, 0}, so
// comparing with {0} also proves a single announcement.
std::vector<int> announced_ids(const recording_module& module, int sensor_id) {
    std::vector<int> ids;
    for (const auto& message : module.of_type("dynamic_channel")) {
        if (message.json["sensor_id"] == sensor_id) {
            ids.push_back(message.json["channel"]["id"]);
        }
    }
    return ids;
}

TEST(sensor_creation, a_logging_sensor_logs_its_banner_version_and_json_view_in_order) {
    recording_module module;
    ASSERT_EQ(module.create(4, test_block("test_sensor").serialize()), 0);
    const auto sensor = module.sensor_lines(4);
    ASSERT_EQ(sensor.size(), 3U);
    EXPECT_EQ(sensor[0], initializing);
    EXPECT_EQ(sensor[1], version_line);
    // Entry 0 of the runtime log is the begin line and entry 1 the JSON view; at() throws if the
    // view is missing.
    EXPECT_EQ(sensor[2], module.log_lines("runtime").at(1)) << "the same JSON view as the adapter's";
    EXPECT_EQ(announced_ids(module, 4), std::vector<int>{0});
    // The announcement comes between the version line and the JSON view.
    const auto messages = module.recorder.messages();
    std::vector<std::string> order;
    for (const auto& message : messages) {
        // value() falls back to an empty text for messages that have no "log" field, so they are
        // skipped without an exception.
        if (message.type() == "dynamic_channel" || message.json.value("log", "") == "sensor") {
            order.push_back(message.type() == "dynamic_channel" ? "channel" : message.json["text"].get<std::string>());
        }
    }
    EXPECT_EQ(order, (lines{initializing, version_line, "channel", sensor[2]}));
    EXPECT_EQ(module.stocked(4)->id(), 4);
}

TEST(sensor_creation, with_logging_disabled_no_sensor_log_is_made) {
    recording_module module;
    auto block = test_block("test_sensor");
    block.set("logging", "disabled");
    ASSERT_EQ(module.create(1, block.serialize()), 0);
    ASSERT_EQ(module.adapter.execute_sensor_scan(1), 0);
    ASSERT_EQ(module.adapter.destroy_sensor_instance(1), 0);
    EXPECT_TRUE(module.log_lines("sensor").empty());
    EXPECT_EQ(module.of_type("sensor_scan_result").size(), 1U);
}

TEST(sensor_creation, a_channel_the_host_listed_is_registered_without_announcement) {
    recording_module module;
    auto block = test_block("test_sensor");
    // Id 0 is channel_list::status, the channel the sensor's constructor adds, so that call finds
    // it listed already.
    block.add_channel(0, "Status");
    ASSERT_EQ(module.create(1, block.serialize()), 0);
    EXPECT_TRUE(announced_ids(module, 1).empty());
    EXPECT_TRUE(module.stocked(1)->data.channel_exists(test_sensor::channel_list::status));
    EXPECT_FALSE(module.stocked(1)->data.channel_exists(test_sensor::channel_list::extra));
}

TEST(sensor_creation, a_settings_error_leaves_nothing_behind) {
    recording_module module;
    auto block = test_block("test_sensor");
    block.erase("timeout");
    EXPECT_ANY_THROW(module.create(1, block.serialize()));
    EXPECT_FALSE(module.instance->dispatcher->stock.contains(1));
    // The constructor raises the counter as its last step, so 0 means no fully built sensor is
    // left.
    EXPECT_EQ(live_sensors, 0);
    EXPECT_TRUE(module.log_lines("sensor").empty());
    EXPECT_TRUE(module.of_type("dynamic_channel").empty());
    EXPECT_EQ(module.log_lines("runtime").size(), 2U) << "begin line and JSON view, no end line";
}

TEST(sensor_creation, two_sensors_of_one_kind_are_independent) {
    recording_module module;
    auto second = test_block("test_sensor", "std");
    ASSERT_EQ(module.create(1, test_block("test_sensor").serialize()), 0);
    ASSERT_EQ(module.create(2, second.serialize()), 0);
    EXPECT_EQ(announced_ids(module, 1), std::vector<int>{0});
    EXPECT_EQ(announced_ids(module, 2), std::vector<int>{0});
    const auto first_sensor = module.stocked(1);
    const auto second_sensor = module.stocked(2);
    // Compares the shared pointers, not the maps: both maps hold channel 0, yet each sensor must
    // have a separate one.
    EXPECT_NE(first_sensor->data.channels, second_sensor->data.channels);
    EXPECT_NE(first_sensor->logger, second_sensor->logger);
    EXPECT_EQ(first_sensor->data.settings.work, "ok");
    EXPECT_EQ(second_sensor->data.settings.work, "std");
}

// The JSON view belongs to the sensor the creation added. A creation for an id the stock holds
// must leave the stocked sensor's log alone; the refused sensor is destroyed again.
TEST(sensor_creation, the_json_view_never_goes_to_a_sensor_the_call_did_not_add) {
    recording_module module;
    ASSERT_EQ(module.create(1, test_block("test_sensor").serialize()), 0);
    const auto before = module.sensor_lines(1);
    const std::string bytes = test_block("test_sensor").serialize();
    const zh::settings::sensor_data_wrapper wrapper(bytes.data(), static_cast<unsigned>(bytes.size()));
    auto& dispatcher = *module.instance->dispatcher;
    // Goes to the stock directly, past the adapter. The second sensor is fully built before the id
    // is refused, which is why it leaves log lines of its own.
    EXPECT_THROW(dispatcher.stock.begin_work<test_sensor>(dispatcher.container, 1, wrapper),
                 zh::utils::exceptions::sensor_already_registered);
    auto after = module.sensor_lines(1);
    // The refused sensor (same id) wrote its banners, then its clean-up; no JSON view.
    ASSERT_EQ(after.size(), before.size() + 3);
    EXPECT_EQ(lines(after.end() - 3, after.end()), (lines{initializing, version_line, cleaning_up}));
    EXPECT_EQ(live_sensors, 1);
}

TEST(sensor_creation, logging_without_a_sensor_log_factory_fails_before_any_line) {
    // With no factory registered, asking for a sensor log fails, while the settings block leaves
    // logging on.
    auto container = std::make_shared<zh::module::service_container>();
    const std::string bytes = test_block("test_sensor").serialize();
    const zh::settings::sensor_data_wrapper wrapper(bytes.data(), static_cast<unsigned>(bytes.size()));
    const test_sensor_settings settings(wrapper);
    EXPECT_THROW(test_sensor(zh::sensors::sensor_base_data<test_sensor_settings>(container, 17, settings, {}, {})),
                 zh::utils::exceptions::factory_not_available);
}

// GoogleTest makes a new fixture for each test, so every test has its own module, stock and
// recorder.
class sensor_scan_test : public ::testing::Test {
protected:
    // Adds a sensor and drops its creation messages: banner, version line, JSON view and the
    // announcement of channel 0. A failed assertion leaves only this helper, before the clear, and
    // the test itself runs on.
    void create(int sensor_id, const std::string& work) {
        ASSERT_EQ(module.create(sensor_id, test_block("test_sensor", work).serialize()), 0);
        module.recorder.clear();
    }

    recording_module module;
};

TEST_F(sensor_scan_test, a_good_scan_is_framed_and_sends_only_the_sensors_result) {
    create(3, "ok");
    ASSERT_EQ(module.adapter.execute_sensor_scan(3), 0);
    EXPECT_EQ(module.sensor_lines(3), (lines{enter_line, exit_line}));
    const auto results = module.of_type("sensor_scan_result");
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].json["sensor_id"], 3);
    EXPECT_EQ(results[0].json["response_code"], 0);
    EXPECT_EQ(results[0].json["message"]["transport"], "OK");
    // ++scans turns 0 into 1 on the first scan and is stored under id 0; channel 1 exists by now
    // but was given no value, so it is not listed.
    EXPECT_EQ(results[0].json["values"], nlohmann::json::parse(R"([{"id":0,"value":1}])"));
    EXPECT_EQ(announced_ids(module, 3), std::vector<int>{1}) << "a channel added during the first scan";

    module.recorder.clear();
    ASSERT_EQ(module.adapter.execute_sensor_scan(3), 0);
    EXPECT_TRUE(module.of_type("dynamic_channel").empty()) << "announced once";
}

TEST_F(sensor_scan_test, an_exception_from_work_becomes_one_error_result) {
    int sensor_id = 10;
    for (const auto& failure : caught_failures()) {
        SCOPED_TRACE(failure.work);
        // Uses ids 11 and 12: the earlier sensor stays in the stock, so a repeated id would be
        // refused. create also clears the recorder, which keeps the counts below per failure.
        create(++sensor_id, failure.work);
        ASSERT_EQ(module.adapter.execute_sensor_scan(sensor_id), 0);
        EXPECT_EQ(module.sensor_lines(sensor_id), (lines{enter_line, failure.logged, exit_line}));
        for (const auto& line : module.of_type("log")) {
            EXPECT_EQ(line.json["severity"], 7);
        }
        const auto results = module.of_type("sensor_scan_result");
        ASSERT_EQ(results.size(), 1U);
        EXPECT_EQ(results[0].json["sensor_id"], sensor_id);
        EXPECT_EQ(results[0].json["error_code"], 0);
        EXPECT_EQ(results[0].json["response_code"], 3);
        EXPECT_NE(results[0].json["message"]["text"].get<std::string>().find(failure.logged), std::string::npos);
        EXPECT_EQ(results[0].json["message"]["transport"], failure.transport) << "built for the exception's type";
    }
}

TEST_F(sensor_scan_test, a_value_that_is_no_std_exception_passes_without_exit_line_or_result) {
    create(1, "int");
    // work() throws 42, which handlers for std::exception do not match, so it leaves through the
    // adapter to the caller.
    EXPECT_THROW(module.adapter.execute_sensor_scan(1), int);
    EXPECT_EQ(module.sensor_lines(1), lines{enter_line});
    EXPECT_TRUE(module.of_type("sensor_scan_result").empty());
}

TEST_F(sensor_scan_test, a_failed_scan_leaves_the_sensor_ready_for_the_next) {
    create(1, "std");
    ASSERT_EQ(module.adapter.execute_sensor_scan(1), 0);
    // stocked gives access to the sensor itself, not a copy, so the next scan already reads the
    // new value.
    module.stocked(1)->data.settings.work = "ok";
    ASSERT_EQ(module.adapter.execute_sensor_scan(1), 0);
    const auto results = module.of_type("sensor_scan_result");
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(results[0].json["response_code"], 3);
    EXPECT_EQ(results[1].json["response_code"], 0);
    const auto sensor = module.sensor_lines(1);
    EXPECT_EQ(std::count(sensor.begin(), sensor.end(), enter_line), 2);
    EXPECT_EQ(std::count(sensor.begin(), sensor.end(), exit_line), 2);
}

TEST_F(sensor_scan_test, create_response_is_bound_to_the_channel_map) {
    create(1, "ok");
    const auto sensor = module.stocked(1);
    // The count itself does not matter, only that the result adds one owner and gives it back at
    // the end of the block.
    const auto before = sensor->data.channels.use_count();
    {
        const auto result = sensor->create_response(zh::responses::RESPONSE_MESSAGE_OK,
                                                    zh::responses::scan_response_codes::ok);
        EXPECT_EQ(sensor->data.channels.use_count(), before + 1);
        EXPECT_EQ(result.sensor_id(), 1);
        EXPECT_EQ(result.channels(), sensor->data.channels);
        EXPECT_EQ(result.response_message().transport_form, "OK");
        EXPECT_EQ(result.response_code(), zh::responses::scan_response_codes::ok);
    }
    EXPECT_EQ(sensor->data.channels.use_count(), before);
}

TEST_F(sensor_scan_test, add_channel_registers_and_announces_once) {
    create(1, "ok");
    // The reference outlives the temporary pointer because the stock keeps the sensor alive.
    auto& data = module.stocked(1)->data;
    auto changed = test_sensor::definition(test_sensor::channel_list::status);
    // Same id 0 as the channel added at creation but another unit, so an overwrite would show as 5
    // instead of 0.
    changed.unit = 5;
    data.add_channel(changed);
    EXPECT_TRUE(module.of_type("dynamic_channel").empty());
    EXPECT_EQ(data.channels->definitions.at(0).unit, 0) << "the first definition stays";
}

TEST_F(sensor_scan_test, destroying_writes_the_clean_up_banner_last) {
    create(1, "ok");
    ASSERT_EQ(module.adapter.destroy_sensor_instance(1), 0);
    EXPECT_EQ(module.sensor_lines(1), lines{cleaning_up});
    // No shared pointer from stocked is held here; one would keep the sensor alive and the count
    // at 1.
    EXPECT_EQ(live_sensors, 0);
    EXPECT_ANY_THROW(module.adapter.execute_sensor_scan(1));
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::framework_test
