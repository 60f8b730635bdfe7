/*
 * Lets a test call a module the way a host does and read back what the module sends. Calls enter
 * through the adapter with a settings block as pointer and length; messages return through the
 * recorder's callback, and the filters here pick log texts out of the recording. stocked goes past
 * the adapter to the sensor object itself.
 */
#pragma once

#include "test_classes.hpp"

#include <libzorihelper/module/module_instance_adapter.hpp>
#include <module_harness/message_recorder.hpp>

#include <memory>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::framework_test {

// A test module behind an adapter, in this process, with a recording host callback.
struct recording_module {
    static constexpr std::uint64_t module_id = 7;

    // Declared before the adapter so that it is built first and destroyed last: messages sent
    // while the module shuts down still find it.
    module_harness::message_recorder recorder;
    // Owned by the adapter; kept to reach the container and the dispatcher.
    test_module* instance = nullptr;
    // Must stay below instance: members are initialized in order, so the nullptr above would
    // otherwise overwrite the pointer that keep stores.
    zh::module::module_instance_adapter adapter{keep(std::make_unique<test_module>(module_id, recorder.callback()))};

    std::unique_ptr<zh::module::module_instance> keep(std::unique_ptr<test_module> module) {
        instance = module.get();
        return module;
    }

    std::vector<module_harness::recorded_message> of_type(const std::string& type) const {
        return recorder.of_type(type);
    }

    // The texts of the lines of every logger of one log ("runtime" or "sensor"), in order.
    std::vector<std::string> log_lines(const std::string& log) const {
        std::vector<std::string> lines;
        for (const auto& message : recorder.of_type("log")) {
            if (message.json["log"] == log) {
                lines.push_back(message.json["text"]);
            }
        }
        return lines;
    }

    std::vector<std::string> lines_of_logger(const nlohmann::json& number) const {
        std::vector<std::string> lines;
        for (const auto& message : recorder.of_type("log")) {
            if (message.json["logger"] == number) {
                lines.push_back(message.json["text"]);
            }
        }
        return lines;
    }

    std::vector<std::string> sensor_lines(int sensor_id) const {
        std::vector<std::string> lines;
        for (const auto& message : recorder.of_type("log")) {
            // The log is tested first, so sensor_id is read from lines of the sensor log only.
            if (message.json["log"] == "sensor" && message.json["sensor_id"] == sensor_id) {
                lines.push_back(message.json["text"]);
            }
        }
        return lines;
    }

    int create(int sensor_id, const std::string& block) {
        return adapter.create_sensor_instance(sensor_id, block.data(), static_cast<unsigned>(block.size()));
    }

    int meta_scan(int sensor_id, unsigned request_id, const std::string& block) {
        return adapter.execute_meta_scan(sensor_id, request_id, block.data(), static_cast<unsigned>(block.size()));
    }

    int check(int check_id, const std::string& block) {
        return adapter.execute_check(check_id, block.data(), static_cast<unsigned>(block.size()));
    }

    // Null if the sensor is of another class. The returned pointer shares ownership, so holding it
    // delays the destructor past destroy_sensor_instance.
    std::shared_ptr<test_sensor> stocked(int sensor_id) const {
        return std::dynamic_pointer_cast<test_sensor>(instance->dispatcher->stock.get_sensor(sensor_id));
    }
};

}  // namespace tarvolin::monitoring_modules::framework_test
