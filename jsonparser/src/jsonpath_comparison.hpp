#pragma once

#include "jsonpath_budget.hpp"

#include <nlohmann/json.hpp>

#include <compare>

// Equality and order of JSON values in filter comparisons. Numbers compare by their exact
// mathematical value whatever their representation (signed, unsigned, double, big integer),
// strings by their code points, arrays and objects member by member.
namespace tarvolin::monitoring_modules::libjsonparser::jsonpath {

bool is_number_value(const nlohmann::json& value) noexcept;

// Unordered when a side is no number or a double is NaN.
std::partial_ordering compare_numbers(const nlohmann::json& a, const nlohmann::json& b);

// Charge a step per pair of values compared and per compared_bytes_per_step bytes of text they
// read (strings, big integers, member names).
bool values_equal(const nlohmann::json& a, const nlohmann::json& b, step_budget& budget);
// Only numbers and strings are ordered.
bool value_less(const nlohmann::json& a, const nlohmann::json& b, step_budget& budget);

}  // namespace tarvolin::monitoring_modules::libjsonparser::jsonpath
