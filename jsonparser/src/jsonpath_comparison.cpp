/*
 * Compares JSON values for equality and order, charging the step budget before the work, so a
 * costly comparison can end in evaluation_limit. Numbers compare by value whatever their storage:
 * through doubles when both convert without loss, otherwise through compare_exactly. Equality
 * descends into arrays and objects and charges every pair it reaches, while ordering exists only
 * between two strings or two numbers.
 */
#include "jsonpath_comparison.hpp"

#include "exact_numbers.hpp"

#include <libjsonparser/json_value.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

namespace tarvolin::monitoring_modules::libjsonparser::jsonpath {

namespace {

using value_t = nlohmann::json::value_t;

// 2^53: integers up to this size convert to a double and back unchanged.
constexpr std::uint64_t exact_double_integer = std::uint64_t{1} << 53;

// A double holds the integer exactly, so the hardware compares.
bool fits_double(const nlohmann::json& value) {
    switch (value.type()) {
    case value_t::number_integer: {
        const auto number = value.get<std::int64_t>();
        // The casts keep the comparison signed; negating the unsigned constant would give a huge
        // positive number.
        return number >= -static_cast<std::int64_t>(exact_double_integer) &&
               number <= static_cast<std::int64_t>(exact_double_integer);
    }
    case value_t::number_unsigned:
        return value.get<std::uint64_t>() <= exact_double_integer;
    case value_t::number_float:
        return true;
    default:
        return false;
    }
}

// Strings compare up to the shorter one; a big integer is copied whole to be compared.
void charge_pair(const nlohmann::json& a, const nlohmann::json& b, step_budget& budget) {
    const std::size_t a_bytes = string_content(a).size();
    const std::size_t b_bytes = string_content(b).size();
    budget.charge(1);
    // A string of 1000 bytes against one of 300 costs 1 + 300 / 256 = 2 steps. Values without text
    // count as zero bytes, leaving the single step.
    budget.charge_compared(a.is_string() && b.is_string() ? std::min(a_bytes, b_bytes) : std::max(a_bytes, b_bytes));
}

}  // namespace

// Big numbers are stored as binary, so is_number() alone would miss them.
bool is_number_value(const nlohmann::json& value) noexcept {
    return value.is_number() || is_big_number(value);
}

std::partial_ordering compare_numbers(const nlohmann::json& a, const nlohmann::json& b) {
    if (!is_number_value(a) || !is_number_value(b)) {
        return std::partial_ordering::unordered;
    }
    // Both sides must fit: 9007199254740993 would round to 9007199254740992 as a double and
    // compare equal to it.
    if (fits_double(a) && fits_double(b)) {
        return a.get<double>() <=> b.get<double>();
    }
    return compare_exactly(a, b);
}

bool values_equal(const nlohmann::json& a, const nlohmann::json& b, step_budget& budget) {
    charge_pair(a, b, budget);
    // Comes before the type check because 1 and 1.0 are equal though their types differ. If only
    // one side is a number the result is unordered, which is not equal to 0, so the answer is
    // false.
    if (is_number_value(a) || is_number_value(b)) {
        return compare_numbers(a, b) == 0;
    }
    if (a.type() != b.type()) {
        return false;
    }
    switch (a.type()) {
    case value_t::array: {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!values_equal(a[i], b[i], budget)) {
                return false;
            }
        }
        return true;
    }
    case value_t::object: {
        // With equal sizes and unique names, finding each member of a in b is enough; b can't hold
        // an extra one.
        if (a.size() != b.size()) {
            return false;
        }
        const auto& members = b.get_ref<const nlohmann::json::object_t&>();
        for (const auto& [name, member] : a.get_ref<const nlohmann::json::object_t&>()) {
            budget.charge_compared(name.size());
            const auto other = members.find(name);
            if (other == members.end() || !values_equal(member, other->second, budget)) {
                return false;
            }
        }
        return true;
    }
    default:
        return a == b;
    }
}

// Strings order by their bytes. For a mixed pair, or for types without an order, the result is
// false both ways round, so a false answer doesn't imply greater or equal.
bool value_less(const nlohmann::json& a, const nlohmann::json& b, step_budget& budget) {
    charge_pair(a, b, budget);
    if (a.is_string() && b.is_string()) {
        return a.get_ref<const std::string&>() < b.get_ref<const std::string&>();
    }
    return compare_numbers(a, b) < 0;
}

}  // namespace tarvolin::monitoring_modules::libjsonparser::jsonpath
