#pragma once

#include <libzorihelper/module/module_instance.hpp>

#include <memory>
#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::module {

// What the exported functions call: frames every operation with a begin and an end line in the
// runtime log, wraps the host's settings blocks and hands the work to the sensor dispatcher,
// whose result it returns unchanged. An exception skips the end line and propagates.
class module_instance_adapter final {
public:
    // Registers the runtime-log and sensor-log factories. Throws std::invalid_argument for an
    // empty instance.
    explicit module_instance_adapter(std::unique_ptr<module_instance> instance);
    module_instance_adapter(const module_instance_adapter&) = delete;
    module_instance_adapter& operator=(const module_instance_adapter&) = delete;

    // Sends the module description as a module-information message.
    void get_module_information(bool load_languages);
    int create_sensor_instance(int sensor_id, const void* data, unsigned size);
    int execute_sensor_scan(int sensor_id);
    int destroy_sensor_instance(int sensor_id);
    int execute_meta_scan(int sensor_id, unsigned request_id, const void* data, unsigned size);
    int execute_check(int check_id, const void* data, unsigned size);

    // The instance's runtime log.
    void log(const std::string& text) const;

private:
    std::unique_ptr<module_instance> instance;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::module
