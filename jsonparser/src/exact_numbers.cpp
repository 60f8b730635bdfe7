/*
 * Orders JSON numbers by exact value and tells whether a number token is too large for a double,
 * working on decimal digits rather than on rounded doubles. Both tasks start with split, which
 * cuts a token into views, and point_shift, which finds where its significant digits begin. For a
 * comparison, decimal_of adds that shift to the written exponent as an integer of any length,
 * which gives a normal form that is ordered by sign, exponent and digits in turn. compare_exactly
 * settles NaN and infinities first, then turns both values into exact text and takes the same
 * path.
 */
#include "exact_numbers.hpp"

#include <libjsonparser/json_value.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace tarvolin::monitoring_modules::libjsonparser {

namespace {

using value_t = nlohmann::json::value_t;

// Numbers 0.ddd * 10^309 may pass the largest double (about 0.18 * 10^309); of a higher power of
// ten every number does, of a lower none.
constexpr std::int64_t order_of_largest_double = std::numeric_limits<double>::max_exponent10 + 1;

// An exponent of more digits outweighs every shift of the point that a text's length allows.
constexpr std::size_t max_exponent_digits = 18;

// The views point into the text given to split, so that text must outlive them.
struct number_parts {
    bool negative = false;
    std::string_view whole;
    std::string_view fraction;
    // After "e" or "E", its sign included.
    std::string_view exponent;
};

// The exponent is cut off before the point is sought: "-12.5e+3" gives negative, "12", "5" and
// "+3". A part the token lacks stays empty.
number_parts split(std::string_view number) noexcept {
    number_parts parts;
    parts.negative = number.starts_with('-');
    number.remove_prefix(parts.negative ? 1 : 0);
    if (const auto e = number.find_first_of("eE"); e != std::string_view::npos) {
        parts.exponent = number.substr(e + 1);
        number = number.substr(0, e);
    }
    const auto point = number.find('.');
    parts.whole = number.substr(0, point);
    if (point != std::string_view::npos) {
        parts.fraction = number.substr(point + 1);
    }
    return parts;
}

// The power of ten by which the significant digits, read as 0.ddd, make the number without its
// exponent: 3 for "123.4", -2 for "0.0012"; none for a zero.
std::optional<std::int64_t> point_shift(const number_parts& parts) noexcept {
    if (const auto first = parts.whole.find_first_not_of('0'); first != std::string_view::npos) {
        return static_cast<std::int64_t>(parts.whole.size() - first);
    }
    // Reached when the whole part has only zeros. In "0.0012" two zeros precede the 1, hence -2.
    if (const auto first = parts.fraction.find_first_not_of('0'); first != std::string_view::npos) {
        return -static_cast<std::int64_t>(first);
    }
    return std::nullopt;
}

// The digits of an integer's magnitude without leading zeros, and whether it is negative.
std::string_view magnitude_of(std::string_view integer, bool& negative) noexcept {
    negative = integer.starts_with('-');
    if (negative || integer.starts_with('+')) {
        integer.remove_prefix(1);
    }
    // With no digit but 0, the search returns npos; the clamp to the size then leaves an empty
    // view.
    integer.remove_prefix(std::min(integer.find_first_not_of('0'), integer.size()));
    return integer;
}

// An integer of any length: its sign (-1, 0 or 1) and the digits of its magnitude, without
// leading zeros (none for 0).
struct integer {
    int sign = 0;
    std::string magnitude;
};

// An empty text, as from a number without an exponent, gives 0, and so does "-0".
integer integer_of(std::string_view text) {
    bool negative = false;
    const std::string_view magnitude = magnitude_of(text, negative);
    if (magnitude.empty()) {
        return {};
    }
    return {negative ? -1 : 1, std::string(magnitude)};
}

// Holds only without leading zeros: the longer text is then the larger number ("99" < "100"), and
// at equal length the order of characters is that of the values.
std::strong_ordering compare_magnitudes(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return a.size() <=> b.size();
    }
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_integers(const integer& a, const integer& b) noexcept {
    if (a.sign != b.sign) {
        return a.sign <=> b.sign;
    }
    const auto magnitude = compare_magnitudes(a.magnitude, b.magnitude);
    // Among negatives the larger magnitude is the smaller number, so -5 sorts before -3.
    return a.sign < 0 ? 0 <=> magnitude : magnitude;
}

std::string add_magnitudes(std::string_view a, std::string_view b) {
    std::string sum;
    sum.reserve(std::max(a.size(), b.size()) + 1);
    int carry = 0;
    // Digits are added from the last one on, and a final carry gets a round of its own: "95" + "7"
    // collects "201", reversed to "102".
    for (std::size_t i = 0; i < a.size() || i < b.size() || carry != 0; ++i) {
        int digit = carry;
        digit += i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
        digit += i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
        sum.push_back(static_cast<char>('0' + digit % 10));
        carry = digit / 10;
    }
    std::reverse(sum.begin(), sum.end());
    return sum;
}

// a - b for a > b.
std::string subtract_magnitudes(std::string_view a, std::string_view b) {
    std::string difference;
    difference.reserve(a.size());
    int borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int digit = a[a.size() - 1 - i] - '0' - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        // A digit below 0 takes ten from the next place. "100" - "1" collects "990", lowest digit
        // first; since a > b, no borrow is left at the end.
        borrow = digit < 0 ? 1 : 0;
        difference.push_back(static_cast<char>('0' + digit + 10 * borrow));
    }
    // The digits are still reversed, so the zeros at the end are the leading ones of the result.
    difference.erase(difference.find_last_not_of('0') + 1);
    std::reverse(difference.begin(), difference.end());
    return difference;
}

integer add(integer a, integer b) {
    if (a.sign == 0 || b.sign == 0) {
        return a.sign == 0 ? b : a;
    }
    if (a.sign == b.sign) {
        return {a.sign, add_magnitudes(a.magnitude, b.magnitude)};
    }
    const auto order = compare_magnitudes(a.magnitude, b.magnitude);
    // Equal magnitudes of opposite sign must end here: subtract_magnitudes needs a strictly larger
    // first operand, and 0 is kept with sign 0 and no digits.
    if (order == 0) {
        return {};
    }
    return order > 0 ? integer{a.sign, subtract_magnitudes(a.magnitude, b.magnitude)}
                     : integer{b.sign, subtract_magnitudes(b.magnitude, a.magnitude)};
}

// sign * 0.digits * 10^exponent: digits without leading or trailing zeros, none for 0.
struct decimal {
    int sign = 0;
    std::string digits;
    integer exponent;
};

// The normal form is unique, so equal values get equal members: "1200e-1" and "120" both become
// digits "12" with exponent 3.
decimal decimal_of(std::string_view number) {
    const number_parts parts = split(number);
    const auto shift = point_shift(parts);
    // A zero drops its sign and exponent here, which makes "-0" and "0e7" equal.
    if (!shift) {
        return {};
    }
    std::string digits;
    digits.reserve(parts.whole.size() + parts.fraction.size());
    digits.append(parts.whole).append(parts.fraction);
    digits.erase(digits.find_last_not_of('0') + 1);
    digits.erase(0, digits.find_first_not_of('0'));
    std::array<char, 24> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *shift);
    return {parts.negative ? -1 : 1, std::move(digits),
            add(integer_of(parts.exponent), integer_of(std::string_view(buffer.data(), written.ptr)))};
}

// The decimal text of a number's exact value.
std::string exact_text(const nlohmann::json& value) {
    // 766 digits after the point hold every double exactly, the smallest subnormal included.
    std::array<char, 800> buffer{};
    std::to_chars_result written{};
    switch (value.type()) {
    case value_t::number_integer:
        written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value.get<std::int64_t>());
        break;
    case value_t::number_unsigned:
        written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value.get<std::uint64_t>());
        break;
    case value_t::number_float:
        // Scientific form keeps the length bounded for large and small exponents alike: sign,
        // digit, point, 766 digits and an exponent of at most five characters fit the buffer.
        written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value.get<double>(),
                                std::chars_format::scientific, 766);
        break;
    default:
        return std::string(string_content(value));
    }
    return std::string(buffer.data(), written.ptr);
}

// These values have no decimal digits for decimal_of to read, so they must be kept away from
// exact_text.
bool is_non_finite(const nlohmann::json& value) {
    return value.is_number_float() && !std::isfinite(value.get<double>());
}

}  // namespace

bool beyond_double_range(std::string_view number) noexcept {
    const number_parts parts = split(number);
    const auto shift = point_shift(parts);
    if (!shift) {
        return false;
    }
    bool negative_exponent = false;
    const std::string_view exponent = magnitude_of(parts.exponent, negative_exponent);
    // Past this length the exponent's sign alone decides. The check also keeps the parsing and the
    // sum below within 64 bits.
    if (exponent.size() > max_exponent_digits) {
        return !negative_exponent;
    }
    std::int64_t written = 0;
    // Without exponent digits from_chars fails and leaves written at 0, the value wanted then.
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), written);
    const std::int64_t order = (negative_exponent ? -written : written) + *shift;
    // "123e400" has order 400 + 3 = 403 and is beyond the range without being converted. "1.7e308"
    // and "1.8e308" both have order 309, and only the conversion below tells them apart.
    if (order != order_of_largest_double) {
        return order > order_of_largest_double;
    }
    double value = 0;
    // from_chars may report an underflow with the same error code, but a number of this order
    // cannot underflow, so the code means too large here.
    return std::from_chars(number.data(), number.data() + number.size(), value).ec == std::errc::result_out_of_range;
}

std::strong_ordering compare_number_texts(std::string_view a, std::string_view b) {
    const decimal x = decimal_of(a);
    const decimal y = decimal_of(b);
    if (x.sign != y.sign) {
        return x.sign <=> y.sign;
    }
    // The first digit after the point is never 0, so the larger exponent wins whatever the digits:
    // 0.1 * 10^3 is above 0.9 * 10^2.
    auto magnitude = compare_integers(x.exponent, y.exponent);
    if (magnitude == 0) {
        // Digits compare as fractions, not as integers: "12" sorts before "123", and "2" after
        // both.
        magnitude = x.digits.compare(y.digits) <=> 0;
    }
    return x.sign < 0 ? 0 <=> magnitude : magnitude;
}

std::partial_ordering compare_exactly(const nlohmann::json& a, const nlohmann::json& b) {
    if (is_non_finite(a) || is_non_finite(b)) {
        // 0.0 stands in for a finite side: an infinity compares with it as with any finite number,
        // and NaN stays unordered. A big number thus need not be read as a double.
        const double x = is_non_finite(a) ? a.get<double>() : 0.0;
        const double y = is_non_finite(b) ? b.get<double>() : 0.0;
        return x <=> y;
    }
    return compare_number_texts(exact_text(a), exact_text(b));
}

}  // namespace tarvolin::monitoring_modules::libjsonparser
