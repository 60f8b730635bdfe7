#pragma once

#include <libzorihelper/factory_store.hpp>
#include <libzorihelper/instance_store.hpp>

#include <functional>
#include <memory>
#include <mutex>

namespace tarvolin::monitoring_modules::libzorihelper::module {

// The registry of one module instance's shared services and of the factories that make them.
// A service is found by its interface type, a factory by its exact std::function type.
class service_container final {
public:
    service_container() = default;
    service_container(const service_container&) = delete;
    service_container& operator=(const service_container&) = delete;
    ~service_container() = default;

    // The one instance of T, made by the factory std::function<std::unique_ptr<T>()> at the first
    // request and kept for the container's life. Throws factory_not_available naming that function
    // type, std::bad_function_call for an empty factory, or what the factory raises; a failed
    // request stores nothing.
    template <class T>
    std::shared_ptr<T> get_shared() {
        std::lock_guard lock(mutex);
        if (instances.has_instance<T>()) {
            return instances.get<T>();
        }
        const auto& factory = factories.get<std::function<std::unique_ptr<T>()>>();
        std::shared_ptr<T> instance = factory();
        instances.add<T>(instance);
        return instance;
    }

    // The live instance of T recorded for a key equal to the given one, or a new one made by the
    // factory std::function<std::unique_ptr<T>(K)> from a copy of the key. The container holds
    // instances weakly; expired entries are dropped here, so the map holds at most the live
    // instances and the one just made.
    template <class T, class K>
    std::shared_ptr<T> get_shared(K key) {
        using W = instance_store::keyed_wrapper<T, K>;
        std::lock_guard lock(mutex);
        if (instances.has_instance<T, K, W>(key)) {
            if (auto instance = instances.do_get<T, K, W>(key)) {
                return instance;
            }
        }
        instances.erase_expired<T, K, W>();
        const auto& factory = factories.get<std::function<std::unique_ptr<T>(K)>>();
        std::shared_ptr<T> instance = factory(key);
        instances.do_add<T, K, W>(instance, key);
        return instance;
    }

    instance_store instances;
    // Read without the mutex: factories are added only while the module is initialised.
    factory_store factories;
    // Recursive so that a logger writing while a factory runs on the same thread waits for
    // nothing instead of deadlocking.
    std::recursive_mutex mutex;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::module
