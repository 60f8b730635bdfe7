#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvolin::monitoring_modules::module_harness {

// The host's function through which the module sends every message: module id, bytes, byte count.
using host_callback = void (*)(std::uint64_t module_id, void* data, unsigned size);

// The nine C exports of a module, resolved by name.
struct module_exports {
    std::int32_t (*GetApiLevel)() = nullptr;
    int (*InitializeModule)(std::uint64_t, host_callback) = nullptr;
    int (*CleanupModule)() = nullptr;
    void (*GetModuleInformation)(bool) = nullptr;
    int (*CreateSensorInstance)(int, const void*, unsigned) = nullptr;
    int (*ExecuteSensorScan)(int) = nullptr;
    int (*DestroySensorInstance)(int) = nullptr;
    int (*ExecuteMetaScan)(int, unsigned, const void*, unsigned) = nullptr;
    int (*ExecuteCheck)(int, const void*, unsigned) = nullptr;
};

// A module .so loaded with dlopen(RTLD_NOW | RTLD_LOCAL) and driven only through its nine exports.
// The loader refcounts by path: two objects for the same file share one copy of the module's state.
class module_library final {
public:
    // Throws exceptions::load_error when dlopen fails and exceptions::missing_export when one of
    // the nine names is absent (the library is closed again then).
    explicit module_library(std::string path);
    ~module_library();
    module_library(const module_library&) = delete;
    module_library& operator=(const module_library&) = delete;

    // dlclose(); true when the file is no longer mapped afterwards (a library holding unique
    // symbols, or opened elsewhere too, stays). The module's unload-time work runs inside this
    // call, so messages it sends then still reach their recorder. Calling it again does nothing.
    bool unload();
    bool loaded() const noexcept { return handle_ != nullptr; }
    const std::string& path() const noexcept { return path_; }

    // The raw exports; throws exceptions::not_loaded after unload().
    const module_exports& exports() const;

    std::int32_t get_api_level() const;
    int initialize_module(std::uint64_t module_id, host_callback callback) const;
    int cleanup_module() const;
    void get_module_information(bool load_languages) const;
    int create_sensor_instance(int sensor_id, const void* data, unsigned size) const;
    int create_sensor_instance(int sensor_id, std::string_view block) const;
    int execute_sensor_scan(int sensor_id) const;
    int destroy_sensor_instance(int sensor_id) const;
    int execute_meta_scan(int sensor_id, unsigned request_id, const void* data,
                          unsigned size) const;
    int execute_meta_scan(int sensor_id, unsigned request_id, std::string_view block) const;
    int execute_check(int check_id, const void* data, unsigned size) const;
    int execute_check(int check_id, std::string_view block) const;

    // True while some handle keeps the file at `path` mapped in this process (RTLD_NOLOAD probe).
    static bool is_resident(const std::string& path);

private:
    std::string path_;
    void* handle_ = nullptr;
    module_exports exports_;
};

}  // namespace tarvolin::monitoring_modules::module_harness
