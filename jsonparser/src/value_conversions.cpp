#include "value_conversions.hpp"

#include "number_text.hpp"

#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/json_value.hpp>
#include <libparser/exceptions.hpp>

#include <limits>
#include <string>

namespace tarvolin::monitoring_modules::libjsonparser::utils {

namespace {

[[noreturn]] void throw_unexpected_type(const nlohmann::json& value) {
    std::rethrow_exception(get_unexpected_type_exception(type_of(value)));
}

// A JSON integer beyond 64 bits is held as its digits, but it is no text: like a uint64 above
// the signed range it is refused as a type. The type list has no name for it, so it carries the
// name of the integer type of its sign.
[[noreturn]] void throw_integer_beyond_64_bits(const nlohmann::json& value) {
    const bool negative = string_content(value).starts_with('-');
    std::rethrow_exception(
        get_unexpected_type_exception(negative ? json_type::int64_value : json_type::uint64_value));
}

}  // namespace

const nlohmann::json& single(const nlohmann::json& value) {
    if ((value.is_array() || value.is_object()) && value.size() > 1) {
        throw exceptions::unexpected_array_error("Array size is: " + std::to_string(value.size()));
    }
    if (value.is_array() && !value.empty()) {
        return value.front();
    }
    return value;
}

std::string get_single_string_value(const nlohmann::json& value) {
    const nlohmann::json& s = single(value);
    switch (type_of(s)) {
    case json_type::null_value:
        return {};
    case json_type::bool_value:
    case json_type::int64_value:
    case json_type::uint64_value:
    case json_type::half_value:
    case json_type::double_value:
    case json_type::string_value:
        return value_text(s);
    default:
        throw_unexpected_type(s);
    }
}

int64_t get_single_integer_value(const nlohmann::json& value) {
    const nlohmann::json& s = single(value);
    switch (type_of(s)) {
    case json_type::int64_value:
        return s.get<int64_t>();
    case json_type::uint64_value:
        // Above the signed range the number would come out negative. Servers write such numbers
        // for an unknown value (18446744073709551615): unusable like a value of the wrong type,
        // which readers skip, rather than a fault that ends the whole reading.
        if (s.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            throw_unexpected_type(s);
        }
        return static_cast<int64_t>(s.get<uint64_t>());
    case json_type::string_value:
        if (is_big_integer(s)) {
            throw_integer_beyond_64_bits(s);
        }
        // A fraction or an exponent makes a number a double, whatever its size; its text would
        // give the integer before the fraction or the exponent ("1e400" as 1).
        if (is_big_decimal(s)) {
            std::rethrow_exception(get_unexpected_type_exception(json_type::double_value));
        }
        if (const auto number = read_integer_prefix(string_content(s))) {
            return *number;
        }
        throw exceptions::conversion_error(value_text(s), "integer");
    default:
        throw_unexpected_type(s);
    }
}

double get_single_floating_value(const nlohmann::json& value) {
    const nlohmann::json& s = single(value);
    switch (type_of(s)) {
    case json_type::int64_value:
    case json_type::uint64_value:
    case json_type::double_value:
        return s.get<double>();
    case json_type::string_value:
        if (const auto number = read_floating_prefix(string_content(s))) {
            return *number;
        }
        throw exceptions::conversion_error(value_text(s), "floating point");
    default:
        throw_unexpected_type(s);
    }
}

bool get_single_bool_value(const nlohmann::json& value) {
    const nlohmann::json& s = single(value);
    if (s.is_boolean()) {
        return s.get<bool>();
    }
    if (type_of(s) == json_type::string_value) {
        const std::string_view text = string_content(s);
        if (text == "true" || text == "false") {
            return text == "true";
        }
    }
    throw_unexpected_type(s);
}

std::vector<std::string> return_array_values(const nlohmann::json& value) {
    std::vector<std::string> texts;
    if (value.is_array()) {
        texts.reserve(value.size());
        for (const auto& element : value) {
            texts.push_back(value_text(element));
        }
    } else if (value.is_object()) {
        texts.reserve(value.size());
        for (const auto& [name, member] : value.get_ref<const nlohmann::json::object_t&>()) {
            texts.push_back(value_text(member));
        }
    } else {
        throw_unexpected_type(value);
    }
    return texts;
}

std::exception_ptr get_unexpected_type_exception(const json_type& type) {
    return std::make_exception_ptr(
        libparser::exceptions::unexpected_type_error(std::string(type_name(type))));
}

}  // namespace tarvolin::monitoring_modules::libjsonparser::utils
