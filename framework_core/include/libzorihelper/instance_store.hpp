#pragma once

#include <libzorihelper/exceptions.hpp>

#include <functional>
#include <memory>
#include <tuple>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::module {

// The shared instances of one service container: one per interface type T, stored under
// typeid(T), and one family of weakly held instances per pair of T and key type K, stored under
// typeid(std::tuple<T&, K>) so that it never meets the unkeyed entry of T. The store takes no
// lock; the container calls it under its mutex.
class instance_store final {
public:
    class instance_wrapper_base {
    public:
        virtual ~instance_wrapper_base() = default;
    };

    template <class T>
    class instance_wrapper final : public instance_wrapper_base {
    public:
        explicit instance_wrapper(std::shared_ptr<T> instance) : instance(std::move(instance)) {}
        std::shared_ptr<T> instance;  // may be empty: a factory may yield nothing
    };

    // Each key value with a weak reference to the instance made for it. The holders decide how
    // long an instance lives; the map only lets equal keys find it meanwhile.
    template <class T, class K, class Hash, class KeyEqual>
    class instance_map_wrapper final : public instance_wrapper_base {
    public:
        // True when an equal key is recorded and its instance still has a holder.
        bool has_instance(const K& key) const {
            const auto found = entries.find(key);
            return found != entries.end() && !found->second.expired();
        }

        // The key must be recorded; empty when its instance has expired.
        std::shared_ptr<T> get(const K& key) const { return entries.find(key)->second.lock(); }

        // Keys can carry credentials, so an entry goes as soon as it is found expired instead of
        // waiting for an equal key that may never come.
        void erase_expired() {
            std::erase_if(entries, [](const auto& entry) { return entry.second.expired(); });
        }

        std::unordered_map<K, std::weak_ptr<T>, Hash, KeyEqual> entries;
    };

    template <class T, class K>
    using keyed_wrapper = instance_map_wrapper<T, K, std::hash<K>, std::equal_to<void>>;

    template <class T>
    bool has_instance() const {
        return entries.contains(std::type_index(typeid(T)));
    }

    // Throws instance_not_available naming T.
    template <class T>
    std::shared_ptr<T> get() const {
        const auto found = entries.find(std::type_index(typeid(T)));
        if (found == entries.end()) {
            throw utils::exceptions::instance_not_available(typeid(T).name());
        }
        return static_cast<const instance_wrapper<T>&>(*found->second).instance;
    }

    // Throws already_contains_instance naming T and leaves the store unchanged.
    template <class T>
    void add(std::shared_ptr<T> instance) {
        const std::type_index key(typeid(T));
        if (entries.contains(key)) {
            throw utils::exceptions::already_contains_instance(typeid(T).name());
        }
        entries.emplace(key, std::make_unique<instance_wrapper<T>>(std::move(instance)));
    }

    // The family of T keyed by K, or null before its first recording.
    template <class T, class K, class W>
    const W* find_map() const {
        const auto found = entries.find(keyed_index<T, K>());
        return found == entries.end() ? nullptr : &static_cast<const W&>(*found->second);
    }

    template <class T, class K, class W>
    bool has_instance(const K& key) const {
        const W* map = find_map<T, K, W>();
        return map != nullptr && map->has_instance(key);
    }

    // Throws instance_not_available_key naming T and K when no live instance is recorded.
    template <class T, class K, class W>
    std::shared_ptr<T> do_get(const K& key) const {
        if (!has_instance<T, K, W>(key)) {
            throw utils::exceptions::instance_not_available_key(typeid(T).name(), typeid(K).name());
        }
        return find_map<T, K, W>()->get(key);
    }

    // Throws already_contains_instance_key when a live instance is recorded for an equal key.
    // An expired entry for an equal key keeps its key and takes the new reference.
    template <class T, class K, class W>
    void do_add(std::shared_ptr<T> instance, const K& key) {
        if (has_instance<T, K, W>(key)) {
            throw utils::exceptions::already_contains_instance_key(typeid(T).name(), typeid(K).name());
        }
        // The map wrapper is made before it is inserted: a failure there leaves no empty entry.
        auto slot = entries.find(keyed_index<T, K>());
        if (slot == entries.end()) {
            slot = entries.emplace(keyed_index<T, K>(), std::make_unique<W>()).first;
        }
        auto& map = static_cast<W&>(*slot->second).entries;
        const auto found = map.find(key);
        if (found != map.end()) {
            found->second = instance;
        } else {
            map.emplace(key, instance);
        }
    }

    template <class T, class K, class W>
    void erase_expired() {
        const auto found = entries.find(keyed_index<T, K>());
        if (found != entries.end()) {
            static_cast<W&>(*found->second).erase_expired();
        }
    }

    std::unordered_map<std::type_index, std::unique_ptr<instance_wrapper_base>> entries;

private:
    template <class T, class K>
    static std::type_index keyed_index() {
        return std::type_index(typeid(std::tuple<T&, K>));
    }
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::module
