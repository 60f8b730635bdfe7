#include "module_exports.hpp"

#include <module_class.hpp>

#include <libzorihelper/module/module_instance_adapter.hpp>
#include <redfish/module_information.hpp>

#include <memory>
#include <utility>

namespace {

namespace module = tarvolin::monitoring_modules::libzorihelper::module;

constexpr std::int32_t api_level = 6;

// Empty while no module is initialised. Defined after every constant this unit includes, so that
// at unload a module the host did not clean up is destroyed first, while the module description
// and the catalog still exist. The REST transports keep libcurl's global state alive themselves,
// so that its clean-up follows the last transport whatever the order of the units.
std::unique_ptr<module::module_instance_adapter> g_module_instance_adapter;

template <class Operation>
int forward(Operation&& operation) {
    if (!g_module_instance_adapter) {
        return 3;
    }
    try {
        return operation(*g_module_instance_adapter);
    } catch (...) {
        return 2;
    }
}

}  // namespace

namespace tarvolin::monitoring_modules {

std::int32_t get_api_level() {
    return api_level;
}

std::unique_ptr<module::module_instance> create_module_instance(std::uint64_t module_id,
                                                                module::host_callback callback) {
    return std::make_unique<module_class>(module_id, callback);
}

}  // namespace tarvolin::monitoring_modules

extern "C" {

std::int32_t GetApiLevel() {
    return api_level;
}

int InitializeModule(std::uint64_t module_id, module::host_callback callback) {
    try {
        if (g_module_instance_adapter) {
            g_module_instance_adapter->log("InitializeModule called on already initialized module.");
            return 1;
        }
        // Without a callback no message could ever leave; refuse before building anything.
        if (callback == nullptr) {
            return 1;
        }
        std::unique_ptr<module::module_instance> instance =
            std::make_unique<tarvolin::monitoring_modules::module_class>(module_id, callback);
        g_module_instance_adapter = std::make_unique<module::module_instance_adapter>(std::move(instance));
        return 0;
    } catch (...) {
        return 1;
    }
}

int CleanupModule() {
    // The global is empty before the module's destructors run.
    std::unique_ptr<module::module_instance_adapter> adapter = std::move(g_module_instance_adapter);
    adapter.reset();
    return 0;
}

void GetModuleInformation(bool load_languages) {
    if (!g_module_instance_adapter) {
        return;
    }
    try {
        g_module_instance_adapter->get_module_information(load_languages);
    } catch (...) {
    }
}

int CreateSensorInstance(int sensor_id, const void* data, unsigned size) {
    return forward([&](module::module_instance_adapter& adapter) {
        return adapter.create_sensor_instance(sensor_id, data, size);
    });
}

int ExecuteSensorScan(int sensor_id) {
    return forward([&](module::module_instance_adapter& adapter) { return adapter.execute_sensor_scan(sensor_id); });
}

int DestroySensorInstance(int sensor_id) {
    return forward(
        [&](module::module_instance_adapter& adapter) { return adapter.destroy_sensor_instance(sensor_id); });
}

int ExecuteMetaScan(int sensor_id, unsigned request_id, const void* data, unsigned size) {
    return forward([&](module::module_instance_adapter& adapter) {
        return adapter.execute_meta_scan(sensor_id, request_id, data, size);
    });
}

int ExecuteCheck(int check_id, const void* data, unsigned size) {
    return forward(
        [&](module::module_instance_adapter& adapter) { return adapter.execute_check(check_id, data, size); });
}

}  // extern "C"
