#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>

namespace tarvolin::monitoring_modules::libmemory {

// How many containers the teardown remembers on its way down. The JSON reader refuses documents
// nested deeper than 1024, so their way always fits; a deeper value is still taken apart, its way
// found again from the top whenever the remembered part is used up.
inline constexpr std::size_t json_teardown_depth = 1025;

namespace detail {

// A leaf or an empty container: its destructor frees without allocating.
template <class Json>
bool dies_without_allocating(const Json& value) noexcept {
    return !value.is_structured() || value.empty();
}

template <class Json>
Json* last_member(Json& container) noexcept {
    if (auto* array = container.template get_ptr<typename Json::array_t*>()) {
        return array->empty() ? nullptr : &array->back();
    }
    auto* object = container.template get_ptr<typename Json::object_t*>();
    return object == nullptr || object->empty() ? nullptr : &std::prev(object->end())->second;
}

template <class Json>
void drop_last_member(Json& container) noexcept {
    if (auto* array = container.template get_ptr<typename Json::array_t*>()) {
        array->pop_back();
        return;
    }
    auto* object = container.template get_ptr<typename Json::object_t*>();
    object->erase(std::prev(object->end()));
}

}  // namespace detail

// Takes a JSON value (nlohmann's basic_json) apart without allocating: from the last member of the
// deepest container, dropping leaves and emptied containers. Its own destructor first moves every
// member onto a stack on the heap, and a bad_alloc there, inside a destructor, ends the process,
// so large values must be able to die this way while memory is exhausted. Afterwards the value is
// a leaf or an empty container, which its destructor frees without allocating.
template <class Json>
void tear_down_json(Json& value) noexcept {
    // A ring of the deepest containers on the way down, the deepest at `next - 1`.
    std::array<Json*, json_teardown_depth> way;
    std::size_t next = 0;
    std::size_t held = 0;
    const auto push = [&](Json* container) noexcept {
        way[next] = container;
        next = (next + 1) % way.size();
        held = held < way.size() ? held + 1 : held;
    };
    for (;;) {
        if (held == 0) {
            if (detail::dies_without_allocating(value)) {
                return;
            }
            push(&value);
        }
        Json& deepest = *way[(next + way.size() - 1) % way.size()];
        Json* const last = detail::last_member(deepest);
        if (last == nullptr) {
            // Emptied: its own container drops it next.
            next = (next + way.size() - 1) % way.size();
            --held;
        } else if (detail::dies_without_allocating(*last)) {
            detail::drop_last_member(deepest);
        } else {
            push(last);
        }
    }
}

// Owns a JSON value that may be large and tears it down when it dies. Stands in for the value
// where it is read: it converts to a const reference of it.
template <class Json>
class json_holder final {
public:
    json_holder() = default;
    // Implicit, so that a holder takes the place of a plain value member.
    json_holder(Json&& held) noexcept : value(std::move(held)) {}
    json_holder(const json_holder&) = default;
    json_holder(json_holder&& other) noexcept = default;
    json_holder& operator=(json_holder other) noexcept {
        tear_down_json(value);
        value = std::move(other.value);
        return *this;
    }
    ~json_holder() { tear_down_json(value); }

    operator const Json&() const noexcept { return value; }

    Json value;
};

// The value, shared and immutable, torn down when its last owner lets go. One allocation, as
// make_shared of the value itself; where that fails, the value is torn down before the bad_alloc
// leaves, so that a temporary passed in does not die the allocating way.
template <class Json>
std::shared_ptr<const Json> share_json(Json&& value) {
    try {
        auto holder = std::make_shared<json_holder<Json>>(std::move(value));
        const Json* const held = &holder->value;
        return std::shared_ptr<const Json>(std::move(holder), held);
    } catch (...) {
        tear_down_json(value);
        throw;
    }
}

}  // namespace tarvolin::monitoring_modules::libmemory
