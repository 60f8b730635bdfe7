#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>

// What the values of a parsed document hold on the heap, as the builder counts it while it reads
// and as parsed_size_of finds it afterwards. The figures are those of libstdc++ and of glibc's
// malloc on a 64-bit machine: each block costs its request plus an 8-byte header, rounded up to
// 16 bytes, and at least 32.
namespace tarvolin::monitoring_modules::libjsonparser::document_size {

using json = nlohmann::json;

constexpr std::size_t heap_block(std::size_t request) {
    return std::max<std::size_t>(32, (request + 8 + 15) & ~std::size_t{15});
}

// Characters beyond this many live in a block of their own (the short-string buffer).
constexpr std::size_t short_string_capacity = 15;

constexpr std::size_t characters(std::size_t capacity) {
    return capacity > short_string_capacity ? heap_block(capacity + 1) : 0;
}

// A string value: its string object and its characters.
constexpr std::size_t string_value(std::size_t capacity) {
    return heap_block(sizeof(json::string_t)) + characters(capacity);
}

// A big integer: its byte container and its digits.
constexpr std::size_t binary_value(std::size_t capacity) {
    return heap_block(sizeof(json::binary_t)) + (capacity == 0 ? 0 : heap_block(capacity));
}

constexpr std::size_t empty_array = heap_block(sizeof(json::array_t));
constexpr std::size_t empty_object = heap_block(sizeof(json::object_t));

// The element buffer of an array; its values' slots are in it.
constexpr std::size_t elements(std::size_t capacity) {
    return capacity == 0 ? 0 : heap_block(capacity * sizeof(json));
}

// A red-black tree node: colour and three links, then the name and the value's slot.
constexpr std::size_t tree_node = heap_block(4 * sizeof(void*) + sizeof(json::object_t::value_type));

// One member of an object, its value's slot included (not what the value holds).
constexpr std::size_t member(std::size_t name_capacity) {
    return tree_node + characters(name_capacity);
}

// What a value holds beyond its own 16-byte slot, found by walking it.
std::size_t held_by(const json& value);

}  // namespace tarvolin::monitoring_modules::libjsonparser::document_size
