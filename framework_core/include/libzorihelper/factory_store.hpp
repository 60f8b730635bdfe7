#pragma once

#include <libzorihelper/exceptions.hpp>

#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace tarvolin::monitoring_modules::libzorihelper::module {

// The factories of one service container, found by their exact std::function type. Factories
// are added while the module is initialised and only read afterwards, so the store takes no lock.
class factory_store final {
public:
    class factory_wrapper_base {
    public:
        virtual ~factory_wrapper_base() = default;
    };

    template <class F>
    class factory_wrapper final : public factory_wrapper_base {
    public:
        explicit factory_wrapper(const F& factory) : factory(factory) {}
        F factory;
    };

    // Throws factory_not_available naming F.
    template <class F>
    const F& get() const {
        const auto found = entries.find(std::type_index(typeid(F)));
        if (found == entries.end()) {
            throw utils::exceptions::factory_not_available(typeid(F).name());
        }
        return static_cast<const factory_wrapper<F>&>(*found->second).factory;
    }

    // Keeps the first factory of a type: a second one throws already_contains_factory. An empty
    // function is stored like any other; calling it raises std::bad_function_call.
    template <class F>
    void add(const F& factory) {
        const std::type_index key(typeid(F));
        if (entries.contains(key)) {
            throw utils::exceptions::already_contains_factory(typeid(F).name());
        }
        entries.emplace(key, std::make_unique<factory_wrapper<F>>(factory));
    }

    std::unordered_map<std::type_index, std::unique_ptr<factory_wrapper_base>> entries;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::module
