#include "jsonpath_comparison.hpp"

#include "exact_numbers.hpp"

#include <libjsonparser/json_value.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvolin::monitoring_modules::libjsonparser::jsonpath {

namespace {

using value_t = nlohmann::json::value_t;

// 2^53: integers up to this size convert to a double and back unchanged.
constexpr std::uint64_t exact_double_integer = std::uint64_t{1} << 53;

// An integer as its sign (-1, 0, 1) and the decimal digits of its magnitude.
struct integral {
    int sign = 0;
    std::string digits;
};

template <class Number>
std::string decimal(Number magnitude) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude);
    return {buffer.data(), result.ptr};
}

integral from_magnitude(int sign, std::string digits) {
    return digits == "0" ? integral{0, "0"} : integral{sign, std::move(digits)};
}

integral integral_of(const nlohmann::json& value) {
    switch (value.type()) {
    case value_t::number_integer: {
        const auto number = value.get<std::int64_t>();
        const std::uint64_t magnitude = number < 0 ? 0 - static_cast<std::uint64_t>(number)
                                                   : static_cast<std::uint64_t>(number);
        return from_magnitude(number < 0 ? -1 : 1, decimal(magnitude));
    }
    case value_t::number_unsigned:
        return from_magnitude(1, decimal(value.get<std::uint64_t>()));
    default: {
        std::string_view digits = string_content(value);
        const bool negative = !digits.empty() && digits.front() == '-';
        digits.remove_prefix(negative ? 1 : 0);
        return from_magnitude(negative ? -1 : 1, std::string(digits));
    }
    }
}

// The integral part of a finite double, exactly.
integral integral_of(double number) {
    std::array<char, 400> buffer{};
    const double whole = std::trunc(std::fabs(number));
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), whole,
                                      std::chars_format::fixed, 0);
    return from_magnitude(number < 0 ? -1 : 1, std::string(buffer.data(), result.ptr));
}

std::strong_ordering compare_integrals(const integral& a, const integral& b) {
    if (a.sign != b.sign) {
        return a.sign <=> b.sign;
    }
    auto magnitude = a.digits.size() <=> b.digits.size();
    if (magnitude == 0) {
        magnitude = a.digits.compare(b.digits) <=> 0;
    }
    return a.sign < 0 ? 0 <=> magnitude : magnitude;
}

std::partial_ordering compare_with_double(const nlohmann::json& a, double b) {
    if (std::isnan(b)) {
        return std::partial_ordering::unordered;
    }
    if (std::isinf(b)) {
        return b > 0 ? std::partial_ordering::less : std::partial_ordering::greater;
    }
    const auto whole = compare_integrals(integral_of(a), integral_of(b));
    if (whole != 0) {
        return whole;
    }
    const double fraction = b - std::trunc(b);
    return 0.0 <=> fraction;
}

// A double holds the integer exactly, so the hardware compares.
bool fits_double(const nlohmann::json& value) {
    switch (value.type()) {
    case value_t::number_integer: {
        const auto number = value.get<std::int64_t>();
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
    budget.charge_compared(a.is_string() && b.is_string() ? std::min(a_bytes, b_bytes) : std::max(a_bytes, b_bytes));
}

}  // namespace

bool is_number_value(const nlohmann::json& value) noexcept {
    return value.is_number() || is_big_number(value);
}

std::partial_ordering compare_numbers(const nlohmann::json& a, const nlohmann::json& b) {
    if (!is_number_value(a) || !is_number_value(b)) {
        return std::partial_ordering::unordered;
    }
    if (is_big_decimal(a) || is_big_decimal(b)) {
        return compare_exactly(a, b);
    }
    if (fits_double(a) && fits_double(b)) {
        return a.get<double>() <=> b.get<double>();
    }
    if (b.is_number_float()) {
        return compare_with_double(a, b.get<double>());
    }
    if (a.is_number_float()) {
        return 0 <=> compare_with_double(b, a.get<double>());
    }
    return compare_integrals(integral_of(a), integral_of(b));
}

bool values_equal(const nlohmann::json& a, const nlohmann::json& b, step_budget& budget) {
    charge_pair(a, b, budget);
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

bool value_less(const nlohmann::json& a, const nlohmann::json& b, step_budget& budget) {
    charge_pair(a, b, budget);
    if (a.is_string() && b.is_string()) {
        return a.get_ref<const std::string&>() < b.get_ref<const std::string&>();
    }
    return compare_numbers(a, b) < 0;
}

}  // namespace tarvolin::monitoring_modules::libjsonparser::jsonpath
