/*
 * Turns a parsed JSON value into a json_type and a json_type into the name its list entry gives
 * it. Neither function throws, and both have an unknown_type answer for input that none of their
 * cases match.
 */
#include "json_type.hpp"
#include <libjsonparser/json_value.hpp>

namespace tarvolin::monitoring_modules::libjsonparser {

std::string_view type_name(json_type type) noexcept {
    switch (type) {
// Each list entry expands to one case, so a new entry gets its name here by itself, while the
// switch in type_of is written by hand.
#define LIBJSONPARSER_NAME_CASE(enumerator, name) \
    case json_type::enumerator:                   \
        return name;
        LIBJSONPARSER_JSON_TYPES(LIBJSONPARSER_NAME_CASE)
#undef LIBJSONPARSER_NAME_CASE
    default:
        return "unknown_type";
    }
}

json_type type_of(const nlohmann::json& value) noexcept {
    using value_t = nlohmann::json::value_t;
    switch (value.type()) {
    case value_t::null:
        return json_type::null_value;
    case value_t::boolean:
        return json_type::bool_value;
    case value_t::number_integer:
        return json_type::int64_value;
    case value_t::number_unsigned:
        return json_type::uint64_value;
    case value_t::number_float:
        return json_type::double_value;
    case value_t::string:
        return json_type::string_value;
    case value_t::binary:
        // Big numbers are stored as binary with a subtype, so the value type alone can't tell them
        // from bytes.
        return is_big_number(value) ? json_type::string_value : json_type::byte_string_value;
    case value_t::array:
        return json_type::array_value;
    case value_t::object:
        return json_type::object_value;
    default:
        return json_type::unknown_type;
    }
}

}  // namespace tarvolin::monitoring_modules::libjsonparser
