#pragma once

#include "json_type.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

// How the parsers turn the value found for a query into what the caller asked for.
namespace tarvolin::monitoring_modules::libjsonparser::utils {

// The one value the argument stands for: the element of a one-element array, otherwise the
// value itself. More than one element (or member) raises unexpected_array_error.
const nlohmann::json& single(const nlohmann::json& value);

// null gives ""; booleans, numbers and strings their text; anything else unexpected_type_error.
std::string get_single_string_value(const nlohmann::json& value);

// Integers as they are; a text read like std::stoll in base 10 (prefix, rest ignored). A text
// without digits or outside the signed 64-bit range raises conversion_error; a JSON integer
// outside that range is of a type no 64-bit reading takes, and raises unexpected_type_error, as
// does a double, of any size.
int64_t get_single_integer_value(const nlohmann::json& value);

// Numbers as doubles; a text read like std::stod (prefix, rest ignored) but decimal only:
// "nan", "inf", hexadecimal and out-of-range texts raise conversion_error. A big number reads as
// its text, so one beyond a double's range raises conversion_error too.
double get_single_floating_value(const nlohmann::json& value);

// A boolean, or exactly the text "true" or "false".
bool get_single_bool_value(const nlohmann::json& value);

// The texts of an array's elements, or of an object's member values in name order.
std::vector<std::string> return_array_values(const nlohmann::json& value);

// A new unexpected_type_error naming the type, for std::rethrow_exception.
std::exception_ptr get_unexpected_type_exception(const json_type& type);

}  // namespace tarvolin::monitoring_modules::libjsonparser::utils
