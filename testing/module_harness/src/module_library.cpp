/*
 * Loads a module's shared object, looks up its nine exports by name and forwards typed calls to
 * them. The constructor runs in a fixed order: it notes which objects are already loaded, opens
 * the module, pins the libraries that came with it, then resolves the exports, so an object that
 * finishes construction has all nine pointers set. Each forwarding method reaches its pointer
 * through exports(), which throws once the handle is gone. unload() closes the handle and then
 * asks the loader whether the module really left the process.
 */
#include <module_harness/module_library.hpp>

#include <module_harness/exceptions.hpp>

#include <dlfcn.h>
#include <link.h>

#include <limits>
#include <set>
#include <string>
#include <utility>

namespace tarvolin::monitoring_modules::module_harness {

namespace {

std::string last_dl_error() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown dynamic loader error";
}

template <typename Function>
void resolve(void* handle, const char* name, Function& target, const std::string& path) {
    // Empties the loader's error slot first, so that a message left by an earlier failure cannot
    // be reported as the reason for this one.
    dlerror();
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        throw exceptions::missing_export(path + ": no export " + name + " (" + last_dl_error() +
                                         ")");
    }
    // The function type comes from the field passed as target; dlsym knows only names, so an
    // export with another signature resolves just as well.
    target = reinterpret_cast<Function>(symbol);
}

// The names of the shared objects this process has loaded.
std::set<std::string> loaded_objects() {
    std::set<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            // The loader reports the main program under an empty name, which is why keep_loaded
            // skips empty names.
            static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
            // A nonzero return would end the walk after the first object.
            return 0;
        },
        &names);
    return names;
}

// Keeps what loading the module brought in besides itself (libcurl and the libraries it needs)
// loaded for the life of the process; the module itself still unloads. GCC 12's LeakSanitizer
// records the thread-local blocks of such libraries and may read one after dlclose freed it,
// which crashes its leak check at exit.
void keep_loaded(const std::set<std::string>& before, void* module) {
    link_map* module_map = nullptr;
    dlinfo(module, RTLD_DI_LINKMAP, &module_map);
    for (const auto& name : loaded_objects()) {
        // The module itself must be skipped: pinning it would keep it resident after dlclose, and
        // unload() would then report false.
        if (name.empty() || before.count(name) != 0 || (module_map != nullptr && name == module_map->l_name)) {
            continue;
        }
        // RTLD_NOLOAD only finds an object that is already loaded, and RTLD_NODELETE marks it as
        // permanent. That mark outlives the dlclose below, which gives back just the reference
        // taken here.
        if (void* pinned = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) {
            dlclose(pinned);
        }
    }
}

// The exports take sizes as unsigned. With 32 bits, a plain cast would turn a block of 4294967301
// bytes into a size of 5, so larger blocks are refused.
unsigned block_size(std::string_view block) {
    if (block.size() > std::numeric_limits<unsigned>::max()) {
        throw exceptions::harness_error("settings block larger than an unsigned size can carry");
    }
    return static_cast<unsigned>(block.size());
}

}  // namespace

module_library::module_library(std::string path) : path_(std::move(path)) {
    // RTLD_LOCAL keeps the module's symbols out of the global scope, as a host loading several
    // modules side by side would.
    const auto before = loaded_objects();
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        throw exceptions::load_error("cannot load " + path_ + ": " + last_dl_error());
    }
    // Comes before the lookups, so the libraries are pinned even if a missing export makes the
    // constructor throw.
    keep_loaded(before, handle_);
    try {
        resolve(handle_, "GetApiLevel", exports_.GetApiLevel, path_);
        resolve(handle_, "InitializeModule", exports_.InitializeModule, path_);
        resolve(handle_, "CleanupModule", exports_.CleanupModule, path_);
        resolve(handle_, "GetModuleInformation", exports_.GetModuleInformation, path_);
        resolve(handle_, "CreateSensorInstance", exports_.CreateSensorInstance, path_);
        resolve(handle_, "ExecuteSensorScan", exports_.ExecuteSensorScan, path_);
        resolve(handle_, "DestroySensorInstance", exports_.DestroySensorInstance, path_);
        resolve(handle_, "ExecuteMetaScan", exports_.ExecuteMetaScan, path_);
        resolve(handle_, "ExecuteCheck", exports_.ExecuteCheck, path_);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the handle has to
        // be closed here.
        dlclose(handle_);
        handle_ = nullptr;
        throw;
    }
}

module_library::~module_library() {
    unload();
}

// Can be called repeatedly: the handle is nulled before dlclose, so a second call, or the
// destructor after it, only repeats the residency question. The result is false while something
// else still holds the module, such as a second module_library on the same path.
bool module_library::unload() {
    if (handle_ != nullptr) {
        void* handle = std::exchange(handle_, nullptr);
        // Cleared before the code is unmapped, so no pointer into it remains.
        exports_ = {};
        dlclose(handle);
    }
    return !is_resident(path_);
}

bool module_library::is_resident(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    // Even with RTLD_NOLOAD a successful dlopen adds a reference; without this dlclose the
    // question itself would keep the module loaded.
    dlclose(handle);
    return true;
}

// The one gate to the function pointers: after unload() a call ends in not_loaded instead of a
// jump through a null pointer.
const module_exports& module_library::exports() const {
    if (handle_ == nullptr) {
        throw exceptions::not_loaded(path_ + " is not loaded");
    }
    return exports_;
}

std::int32_t module_library::get_api_level() const {
    return exports().GetApiLevel();
}

int module_library::initialize_module(std::uint64_t module_id, host_callback callback) const {
    return exports().InitializeModule(module_id, callback);
}

int module_library::cleanup_module() const {
    return exports().CleanupModule();
}

void module_library::get_module_information(bool load_languages) const {
    exports().GetModuleInformation(load_languages);
}

int module_library::create_sensor_instance(int sensor_id, const void* data, unsigned size) const {
    return exports().CreateSensorInstance(sensor_id, data, size);
}

int module_library::create_sensor_instance(int sensor_id, std::string_view block) const {
    return create_sensor_instance(sensor_id, block.data(), block_size(block));
}

int module_library::execute_sensor_scan(int sensor_id) const {
    return exports().ExecuteSensorScan(sensor_id);
}

int module_library::destroy_sensor_instance(int sensor_id) const {
    return exports().DestroySensorInstance(sensor_id);
}

int module_library::execute_meta_scan(int sensor_id, unsigned request_id, const void* data,
                                      unsigned size) const {
    return exports().ExecuteMetaScan(sensor_id, request_id, data, size);
}

int module_library::execute_meta_scan(int sensor_id, unsigned request_id,
                                      std::string_view block) const {
    return execute_meta_scan(sensor_id, request_id, block.data(), block_size(block));
}

int module_library::execute_check(int check_id, const void* data, unsigned size) const {
    return exports().ExecuteCheck(check_id, data, size);
}

int module_library::execute_check(int check_id, std::string_view block) const {
    return execute_check(check_id, block.data(), block_size(block));
}

}  // namespace tarvolin::monitoring_modules::module_harness
