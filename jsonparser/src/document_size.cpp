/*
 * Measures a finished document by walking its values and adding up their heap blocks with the
 * figures of document_size.hpp. parsed_size_of adds the root's own slot, which no array buffer or
 * tree node covers.
 */
#include "document_size.hpp"

#include <libjsonparser/json_document.hpp>

#include <vector>

namespace tarvolin::monitoring_modules::libjsonparser {

namespace document_size {

std::size_t held_by(const json& value) {
    std::size_t bytes = 0;
    // Without recursion: documents from elsewhere than the builder need not respect its depth.
    std::vector<const json*> pending{&value};
    while (!pending.empty()) {
        const json& next = *pending.back();
        pending.pop_back();
        switch (next.type()) {
        case json::value_t::string:
            // Capacity, not length, decides the allocation: capacity 20 costs 48 bytes for the
            // string object and 32 for the characters.
            bytes += string_value(next.get_ref<const json::string_t&>().capacity());
            break;
        case json::value_t::binary:
            bytes += binary_value(next.get_binary().capacity());
            break;
        case json::value_t::array: {
            const auto& values = next.get_ref<const json::array_t&>();
            // The buffer includes the elements' slots, so two numbers at capacity 2 cost 32 + 48
            // bytes and add nothing when visited.
            bytes += empty_array + elements(values.capacity());
            for (const auto& element : values) {
                pending.push_back(&element);
            }
            break;
        }
        case json::value_t::object:
            bytes += empty_object;
            for (const auto& [name, member_value] : next.get_ref<const json::object_t&>()) {
                bytes += member(name.capacity());
                pending.push_back(&member_value);
            }
            break;
        // Numbers, booleans and null fit in their slot.
        default:
            break;
        }
    }
    return bytes;
}

}  // namespace document_size

std::size_t parsed_size_of(const nlohmann::json& document) {
    return sizeof(nlohmann::json) + document_size::held_by(document);
}

}  // namespace tarvolin::monitoring_modules::libjsonparser
