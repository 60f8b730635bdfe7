#pragma once

#include <libzorihelper/module/host_callback.hpp>
#include <libzorihelper/module/module_instance.hpp>

#include <cstdint>
#include <memory>

// The module's entry points, looked up by name by the host after it loaded the library. Nothing
// the module throws reaches the host: every exception becomes a return code.
#define MODULE_EXPORT __attribute__((visibility("default")))

extern "C" {

// Always 6, the interface level.
MODULE_EXPORT std::int32_t GetApiLevel();
// 0: a new module was built. 1: a module is initialised already (the existing one logs it and
// stays), the callback is null, or building failed (nothing stays).
MODULE_EXPORT int InitializeModule(std::uint64_t module_id,
                                   tarvolin::monitoring_modules::libzorihelper::module::host_callback callback);
// Destroys the module, if any; always 0.
MODULE_EXPORT int CleanupModule();
// Sends the module description; does nothing when no module is initialised.
MODULE_EXPORT void GetModuleInformation(bool load_languages);
// The five below return 3 when no module is initialised, 2 when an exception left the work,
// otherwise the dispatcher's result.
MODULE_EXPORT int CreateSensorInstance(int sensor_id, const void* data, unsigned size);
MODULE_EXPORT int ExecuteSensorScan(int sensor_id);
MODULE_EXPORT int DestroySensorInstance(int sensor_id);
MODULE_EXPORT int ExecuteMetaScan(int sensor_id, unsigned request_id, const void* data, unsigned size);
MODULE_EXPORT int ExecuteCheck(int check_id, const void* data, unsigned size);

}  // extern "C"

namespace tarvolin::monitoring_modules {

// 6, like GetApiLevel.
MODULE_EXPORT std::int32_t get_api_level();
// A new module class instance; what its constructor throws propagates.
MODULE_EXPORT std::unique_ptr<libzorihelper::module::module_instance> create_module_instance(
    std::uint64_t module_id, libzorihelper::module::host_callback callback);

}  // namespace tarvolin::monitoring_modules
