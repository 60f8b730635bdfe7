#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace tarvolin::monitoring_modules::libjsonparser {

// The JSON types the conversions tell apart, with the names their errors carry.
#define LIBJSONPARSER_JSON_TYPES(X) \
    X(null_value, "null")           \
    X(bool_value, "bool")           \
    X(int64_value, "int64")         \
    X(uint64_value, "uint64")       \
    X(half_value, "half")           \
    X(double_value, "double")       \
    X(string_value, "string")       \
    X(byte_string_value, "byte_string") \
    X(array_value, "array")         \
    X(object_value, "object")

enum class json_type {
#define LIBJSONPARSER_ENUMERATOR(enumerator, name) enumerator,
    LIBJSONPARSER_JSON_TYPES(LIBJSONPARSER_ENUMERATOR)
#undef LIBJSONPARSER_ENUMERATOR
    unknown_type
};

// "unknown_type" for anything outside the list.
std::string_view type_name(json_type type) noexcept;

// A negative integer is int64, a non-negative one uint64; a big number (an integral number too
// large for 64 bits, or another number beyond a double's range) is a string; a half-precision
// value never occurs in a document.
json_type type_of(const nlohmann::json& value) noexcept;

}  // namespace tarvolin::monitoring_modules::libjsonparser
