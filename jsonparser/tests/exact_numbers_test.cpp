/*
 * Checks number comparisons that must be exact where a double would round or overflow: whether a
 * number text exceeds the range of a double, how two number texts are ordered, and how two JSON
 * values of any numeric kind are ordered. Each test walks a table, and the two ordering tests also
 * swap the operands and expect the mirrored result.
 */
#include "../src/exact_numbers.hpp"

#include <libjsonparser/json_value.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::libjsonparser {
namespace {

// An unordered result is false in all three comparisons with 0, so it falls through to the last
// name.
std::string sign_of(std::partial_ordering order) {
    return order < 0 ? "<" : order > 0 ? ">" : order == 0 ? "=" : "unordered";
}

// 400 nines, the integer just below 1e400.
const std::string d400(400, '9');
const std::string huge = "99999999999999999999";  // an exponent beyond 64 bits

// The cases nlohmann refuses as a number overflow are exactly these: the largest double is
// 1.7976931348623157e308, and numbers from 1.797693134862315807937e308 on round to infinity.
TEST(exact_numbers, beyond_double_range) {
    struct range_case {
        std::string number;
        bool beyond;
    };
    // Neither the exponent nor the digit count decides alone. 400 nines with e-90 are almost 1e310
    // and beyond the range, with e-100 almost 1e300 and within it. Likewise 0.1e310 is 1e309 but
    // 0.01e310 is 1e308. A zero stays within the range whatever its exponent.
    const std::vector<range_case> cases{
        {"1e400", true},
        {"-1E+999", true},
        {"1E+400", true},
        {d400 + ".5", true},
        {d400 + "e0", true},
        {"1e309", true},
        {"0.1e310", true},
        {"1.7976931348623159e308", true},
        {"-1.797693134862315808e308", true},
        {"1e" + huge, true},
        {"0.00001e" + huge, true},
        {d400 + "e-90", true},
        {"1.7976931348623157e308", false},
        {"1.797693134862315807e308", false},
        {"17976931348623157" + std::string(292, '0') + ".0", false},
        {"1e308", false},
        {"0.01e310", false},
        {d400 + "e-100", false},
        {"1" + std::string(309, '0') + "e-1", false},
        // Too small for a double is no overflow: nlohmann reads such numbers as 0.
        {"1e-400", false},
        {"0." + std::string(400, '0') + "1", false},
        {"1e-" + huge, false},
        {d400 + "e-" + huge, false},
        {"0.0e999", false},
        {"-0e" + huge, false},
        {"2.5", false},
    };
    for (const auto& c : cases) {
        // Shortened because some of these numbers have hundreds of digits.
        SCOPED_TRACE(c.number.substr(0, 30));
        EXPECT_EQ(beyond_double_range(c.number), c.beyond);
    }
}

TEST(exact_numbers, texts_compare_by_exact_value) {
    struct order_case {
        std::string a, b, order;
    };
    // Moving the point changes the exponent: 0.00001 takes 5 from 199999999999999999999, giving
    // 1e199999999999999999994. In the last case the exponents are 2^64 and 2^64 - 1; an unsigned
    // 64-bit counter would wrap the first to 0 and reverse the order.
    const std::vector<order_case> cases{
        {"1e400", "1E+400", "="},
        {"1e400", "10e399", "="},
        {"1e400", "0.001e403", "="},
        {"1e400", "1" + std::string(400, '0'), "="},
        {"1e400", "2e400", "<"},
        {"1e400", d400, ">"},
        {"1" + std::string(400, '0') + ".5", "1e400", ">"},
        {"-1e400", "1e-400", "<"},
        {"-1e400", "-2e400", ">"},
        {"-1E+999", "-1e400", "<"},
        {"0", "-0", "="},
        {"0.000e" + huge, "-0.0", "="},
        {"1.5", "1.50", "="},
        {"12", "1.2e1", "="},
        {"0.0012", "12e-4", "="},
        {"0.001e2", "0.1", "="},
        {"123456789e-9", "0.123456789", "="},
        {"0.12", "0.123", "<"},
        {"-0.12", "-0.123", ">"},
        // Exponents of any length, and the point's shift added to them exactly.
        {"1e" + huge, "1e99999999999999999998", ">"},
        {"1e" + huge, "10e99999999999999999998", "="},
        {"0.00001e1" + huge, "1e199999999999999999994", "="},
        {"1000e-1" + huge, "1e-199999999999999999996", "="},
        {"1e-" + huge, "0", ">"},
        {"-1e-" + huge, "0", "<"},
        {"1e" + huge, "1e-" + huge, ">"},
        {"1e-18446744073709551616", "1e-18446744073709551615", "<"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.substr(0, 30) + " " + c.order + " " + c.b.substr(0, 30));
        EXPECT_EQ(sign_of(compare_number_texts(c.a, c.b)), c.order);
        // Swapping the operands mirrors the sign, and equality stays equality.
        const std::string reverse = c.order == "<" ? ">" : c.order == ">" ? "<" : "=";
        EXPECT_EQ(sign_of(compare_number_texts(c.b, c.a)), reverse);
    }
}

// Every kind of number against a big decimal, each by its exact value.
TEST(exact_numbers, values_compare_by_exact_value) {
    struct value_case {
        std::string name;
        nlohmann::json a, b;
        std::string order;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // Several pairs would come out differently after a detour through double. The largest unsigned
    // value would round up to 2^64, and 0.1 would equal the text 0.1, though the stored double is
    // about 0.1000000000000000055. The smallest signed value has a magnitude of
    // 9223372036854775808, which does not fit its own type, so it cannot simply be negated.
    // Infinity lies above even a decimal with a 20-digit exponent.
    const std::vector<value_case> cases{
        {"the largest double", std::numeric_limits<double>::max(), make_big_decimal("1.7976931348623159e308"), "<"},
        {"the lowest double", std::numeric_limits<double>::lowest(), make_big_decimal("-1.7976931348623159e308"), ">"},
        {"a double exactly", 1.5, make_big_decimal("15e-1"), "="},
        {"0.1 as a double is a little more", 0.1, make_big_decimal("0.1"), ">"},
        {"the smallest subnormal", 5e-324, make_big_decimal("4.9406564584124654e-324"), ">"},
        {"the largest unsigned", std::numeric_limits<std::uint64_t>::max(),
         make_big_decimal("1.8446744073709551615e19"), "="},
        {"the smallest signed", std::numeric_limits<std::int64_t>::min(), make_big_decimal("-9.223372036854775808e18"),
         "="},
        {"a big integer", make_big_integer(d400), make_big_decimal("1e400"), "<"},
        {"a negative big integer", make_big_integer("-1" + std::string(400, '0')), make_big_decimal("-1e400"), "="},
        {"infinity", infinity, make_big_decimal("1e" + huge), ">"},
        {"minus infinity", -infinity, make_big_decimal("-1e" + huge), "<"},
        {"two infinities", infinity, infinity, "="},
        {"NaN", std::nan(""), make_big_decimal("1e400"), "unordered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sign_of(compare_exactly(c.a, c.b)), c.order);
        // Unlike the table of texts, this one has a NaN case, so whatever is neither < nor > is
        // expected back unchanged: unordered stays unordered.
        const std::string reverse = c.order == "<" ? ">" : c.order == ">" ? "<" : c.order;
        EXPECT_EQ(sign_of(compare_exactly(c.b, c.a)), reverse);
    }
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::libjsonparser
