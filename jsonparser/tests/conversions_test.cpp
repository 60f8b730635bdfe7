/*
 * Sends small JSON documents through parse_json_document and then through one conversion, and
 * compares what comes out as text. Returned values and raised errors are both turned into text by
 * outcome, so one table holds accepted input beside refused input. The later tests check the type
 * names that errors carry, the compact writing of a value, and the big numbers that keep their
 * text. Values are built directly where a test needs one that JSON text cannot express.
 */
#include "../src/json_type.hpp"
#include "../src/value_conversions.hpp"
#include "outcome.hpp"

#include <libjsonparser/json_document.hpp>
#include <libjsonparser/json_value.hpp>

#include <gtest/gtest.h>

namespace tarvolin::monitoring_modules::libjsonparser {
namespace {

using testing::outcome;

struct conversion_case {
    // Document text, so quotes matter: R"("42")" is a JSON string and "42" a JSON number, and the
    // two take different branches in a conversion.
    std::string json;
    // The text outcome gives for the call: a plain result such as 7, a list such as {1|2}, or an
    // error as its type with the details in brackets, such as conversion_error[abc,integer].
    std::string expected;
};

// The conversion is a template parameter because callers pass a lambda as well as plain functions,
// with different return types.
template <class Conversion>
void run_cases(const std::vector<conversion_case>& cases, Conversion conversion) {
    for (const auto& c : cases) {
        // Names the document in a failure message. The check below is an EXPECT, so one failing
        // case does not hide those after it.
        SCOPED_TRACE(c.json);
        // Parsed outside outcome, so a document the parser refuses ends the test with its
        // exception instead of being compared with an expected conversion error. The named value
        // must also outlive the call, since single returns a reference to it or into it.
        const nlohmann::json value = parse_json_document(c.json);
        EXPECT_EQ(outcome([&] { return conversion(value); }), c.expected);
    }
}

// Above both 64-bit ranges: the largest unsigned value, 18446744073709551615, also has 20 digits
// but begins with 1.
const std::string twenty_nines = "99999999999999999999";

// Only one array level is removed: [[1]] gives [1], not 1. An object with one member stays whole,
// while one with two members is refused with the same "Array size" wording as an array.
TEST(value_conversions, single_value_rule) {
    run_cases({{"[7]", "7"},
               {"7", "7"},
               {"[7, 8]", "unexpected_array_error[Array size is: 2]"},
               {R"({"a": 1, "b": 2})", "unexpected_array_error[Array size is: 2]"},
               {"[1, 2, 3]", "unexpected_array_error[Array size is: 3]"},
               {R"({"a": 1})", R"({"a":1})"},
               {"[[1]]", "[1]"}},
              [](const nlohmann::json& v) { return compact_json(utils::single(v)); });
}

// single runs before the type is looked at. So [null] is read as null and gives an empty text,
// ["x", "y"] fails for its size and not its type, and [] passes through single unchanged and is
// then refused as an array. A double is written from its value, not its spelling, which is why 1e3
// comes out as 1000.0.
TEST(value_conversions, string) {
    run_cases({{"null", ""},
               {"true", "true"},
               {"false", "false"},
               {"42", "42"},
               {"-7", "-7"},
               {"2.5", "2.5"},
               {"1e3", "1000.0"},
               {R"("x")", "x"},
               {R"("a\"b\\c")", "a\"b\\c"},
               {R"(["x"])", "x"},
               {"[null]", ""},
               {R"({"a": 1})", "unexpected_type_error[object]"},
               {"[[]]", "unexpected_type_error[array]"},
               {"[]", "unexpected_type_error[array]"},
               {R"(["x", "y"])", "unexpected_array_error[Array size is: 2]"},
               {"123456789012345678901234567890", "123456789012345678901234567890"},
               {"-123456789012345678901234567890", "-123456789012345678901234567890"},
               // Beyond a double's range a number is its text as written; below it, 0.
               {"1e400", "1e400"},
               {"[-1E+999]", "-1E+999"},
               {"1e-400", "0.0"}},
              utils::get_single_string_value);
}

// Quotes decide the outcome here. The text "12.9" is read up to the point and gives 12, and "0x1A"
// stops at the x and gives 0, but the bare number 2.5 is refused by its type. The limits are
// tested on both sides: 9223372036854775807 is accepted, and 9223372036854775808 parses as an
// unsigned value that the range check refuses. Integers beyond 64 bits are kept as text, so they
// must be recognised before the prefix reader sees them; their sign picks the type name in the
// error.
TEST(value_conversions, integer) {
    run_cases({{"42", "42"},
               {"-7", "-7"},
               {"[7]", "7"},
               {R"("42")", "42"},
               {R"(" -7xyz")", "-7"},
               {R"(" \t\n12")", "12"},
               {R"("+5")", "5"},
               {R"("12abc")", "12"},
               {R"("12.9")", "12"},
               {R"("2.5")", "2"},
               {R"("0x1A")", "0"},
               {R"("abc")", "conversion_error[abc,integer]"},
               {R"("")", "conversion_error[,integer]"},
               {R"("+-1")", "conversion_error[+-1,integer]"},
               {R"("- 1")", "conversion_error[- 1,integer]"},
               {"\"" + twenty_nines + "\"", "conversion_error[" + twenty_nines + ",integer]"},
               {"9223372036854775807", "9223372036854775807"},
               {"-9223372036854775808", "-9223372036854775808"},
               {R"("-9223372036854775809")", "conversion_error[-9223372036854775809,integer]"},
               // A JSON integer beyond the signed range never wraps to a negative value: it is
               // of a type no 64-bit reading takes. A text beyond it stays a conversion error.
               {"9223372036854775808", "unexpected_type_error[uint64]"},
               {"18446744073709551615", "unexpected_type_error[uint64]"},
               {"123456789012345678901234567890", "unexpected_type_error[uint64]"},
               {"-123456789012345678901234567890", "unexpected_type_error[int64]"},
               {"[18446744073709551615]", "unexpected_type_error[uint64]"},
               {R"("18446744073709551615")", "conversion_error[18446744073709551615,integer]"},
               {"4.0", "unexpected_type_error[double]"},
               {"2.5", "unexpected_type_error[double]"},
               {"1e3", "unexpected_type_error[double]"},
               // Of any size: the text of 1e400 would read as 1.
               {"1e400", "unexpected_type_error[double]"},
               {"[-1E+999]", "unexpected_type_error[double]"},
               {"1e-400", "unexpected_type_error[double]"},
               {"true", "unexpected_type_error[bool]"},
               {"null", "unexpected_type_error[null]"},
               {R"({"a": 1})", "unexpected_type_error[object]"},
               {"[1, 2]", "unexpected_array_error[Array size is: 2]"}},
              utils::get_single_integer_value);
}

// The 30-digit integer is kept as text and goes through read_floating_prefix, which rounds it to
// the nearest double. An exponent without digits is not part of the number, so "1e" gives 1. The
// bare 1e-400 is already 0 when parsed, while the same characters in quotes reach the prefix
// reader and are refused as an underflow. "1e-310" is refused too, although a double could hold it
// with reduced precision, since it lies below the smallest normal double, about 2.2e-308.
TEST(value_conversions, floating) {
    run_cases({{"3", "3"},
               {"-3", "-3"},
               {"2.5", "2.5"},
               {"[0.25]", "0.25"},
               {R"("2.5kg")", "2.5"},
               {R"("  -0.25")", "-0.25"},
               {R"("+1.5")", "1.5"},
               {R"(".5")", "0.5"},
               {R"("1e")", "1"},
               {R"("1e3x")", "1000"},
               {"123456789012345678901234567890", "1.2345678901234568e+29"},
               {R"("x")", "conversion_error[x,floating point]"},
               {R"("")", "conversion_error[,floating point]"},
               {R"("nan")", "conversion_error[nan,floating point]"},
               {"\"NAN(1)\"", "conversion_error[NAN(1),floating point]"},
               {R"("inf")", "conversion_error[inf,floating point]"},
               {R"("-Infinity")", "conversion_error[-Infinity,floating point]"},
               {R"("0x1p3")", "conversion_error[0x1p3,floating point]"},
               {R"("-0X10")", "conversion_error[-0X10,floating point]"},
               {R"("1e400")", "conversion_error[1e400,floating point]"},
               {R"("-1e400")", "conversion_error[-1e400,floating point]"},
               // A number beyond a double's range reads as its text; one below it as 0.
               {"1e400", "conversion_error[1e400,floating point]"},
               {"[-1E+999]", "conversion_error[-1E+999,floating point]"},
               {"1e-400", "0"},
               {R"("1e-400")", "conversion_error[1e-400,floating point]"},
               {R"("1e-310")", "conversion_error[1e-310,floating point]"},
               {R"("+-1")", "conversion_error[+-1,floating point]"},
               {"false", "unexpected_type_error[bool]"},
               {"null", "unexpected_type_error[null]"},
               {"[[1]]", "unexpected_type_error[array]"}},
              utils::get_single_floating_value);
}

// The text must match exactly: a capital letter or a trailing space is enough to refuse it, and 1
// and 0 do not count as booleans. The number 1e400 is reported as a string because type_of gives
// string_value for a number kept as its text.
TEST(value_conversions, boolean) {
    run_cases({{"true", "true"},
               {"false", "false"},
               {"[true]", "true"},
               {R"("true")", "true"},
               {R"("false")", "false"},
               {R"("True")", "unexpected_type_error[string]"},
               {R"("true ")", "unexpected_type_error[string]"},
               {R"("")", "unexpected_type_error[string]"},
               {"1", "unexpected_type_error[uint64]"},
               {"0", "unexpected_type_error[uint64]"},
               {"-1", "unexpected_type_error[int64]"},
               {"1.0", "unexpected_type_error[double]"},
               {"1e400", "unexpected_type_error[string]"},
               {"null", "unexpected_type_error[null]"},
               {R"({"a": true})", "unexpected_type_error[object]"}},
              utils::get_single_bool_value);
}

// The rule of single does not apply here, so collections of any size are accepted, and an empty
// one gives an empty list. A null element becomes the text null, unlike in
// get_single_string_value, where it gives an empty text. Nested collections become compact JSON. A
// scalar is refused, not treated as a list of one.
TEST(value_conversions, array_values) {
    run_cases({{R"(["a", 1, null, {"b": true}])", R"({a|1|null|{"b":true}})"},
               {R"({"y": "2", "x": "1"})", "{1|2}"},
               {R"([[1, "x"], 2.5, -3])", R"({[1,"x"]|2.5|-3})"},
               {"[]", "{}"},
               {"[123456789012345678901234567890]", "{123456789012345678901234567890}"},
               {"[1e400, -1E+999, 1e-400]", "{1e400|-1E+999|0.0}"},
               {R"("a")", "unexpected_type_error[string]"},
               {"5", "unexpected_type_error[uint64]"},
               {"true", "unexpected_type_error[bool]"},
               {"null", "unexpected_type_error[null]"}},
              utils::return_array_values);
}

TEST(value_conversions, byte_strings_are_no_text) {
    // Built directly, since JSON text has no notation for binary data.
    const nlohmann::json bytes = nlohmann::json::binary({0xfb, 0xff});
    EXPECT_EQ(type_name(type_of(bytes)), "byte_string");
    EXPECT_EQ(outcome([&] { return utils::get_single_string_value(bytes); }),
              "unexpected_type_error[byte_string]");
    EXPECT_EQ(outcome([&] { return utils::get_single_integer_value(bytes); }),
              "unexpected_type_error[byte_string]");
    // Inside a collection it reads as its compact JSON, an unpadded base64url string.
    const nlohmann::json array = nlohmann::json::array({bytes});
    // The bits 11111011 11111111 split into 111110, 111111 and 1111, the last filled up with zeros
    // to 111100. These are 62, 63 and 60, written as -, _ and 8. The quotes belong to the
    // element's JSON text, the braces to the way outcome writes a list.
    EXPECT_EQ(outcome([&] { return utils::return_array_values(array); }), R"({"-_8"})");
    EXPECT_EQ(compact_json(array), R"(["-_8"])");
}

TEST(json_types, names) {
    // The last entry casts a number that none of the listed types is expected to have: type_name
    // must still return a name for it.
    const std::vector<std::pair<json_type, std::string>> cases{
        {json_type::null_value, "null"},          {json_type::bool_value, "bool"},
        {json_type::int64_value, "int64"},        {json_type::uint64_value, "uint64"},
        {json_type::half_value, "half"},          {json_type::double_value, "double"},
        {json_type::string_value, "string"},      {json_type::byte_string_value, "byte_string"},
        {json_type::array_value, "array"},        {json_type::object_value, "object"},
        {json_type::unknown_type, "unknown_type"}, {static_cast<json_type>(99), "unknown_type"}};
    for (const auto& [type, name] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(type_name(type), name);
        // An exception_ptr can be inspected only by rethrowing it. An exception of another type
        // would pass this handler and fail the test.
        try {
            std::rethrow_exception(utils::get_unexpected_type_exception(type));
        } catch (const libparser::exceptions::unexpected_type_error& error) {
            EXPECT_EQ(error.what(), "The received value has an unexpected data type. " + name);
        }
    }
}

TEST(json_types, of_parsed_values) {
    // A minus sign alone makes an integer signed, so 0 is uint64 but -0 is int64.
    // 18446744073709551616 and -9223372036854775809 are the first integers past either end of the
    // 64-bit ranges, where the type changes to string.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"null", "null"},        {"true", "bool"},     {"0", "uint64"},
        {"-0", "int64"},         {"-1", "int64"},      {"18446744073709551615", "uint64"},
        {"1.0", "double"},       {"1e2", "double"},    {"18446744073709551616", "string"},
        {"-9223372036854775809", "string"}, {R"("")", "string"},  {"[]", "array"},
        {"{}", "object"},        {"1e400", "string"},  {"1e-400", "double"}};
    for (const auto& [text, name] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(type_name(type_of(parse_json_document(text))), name);
    }
    // A discarded value is nlohmann's marker for a rejected parse result, not a JSON type, so it
    // has to be made by hand.
    EXPECT_EQ(type_name(type_of(nlohmann::json(nlohmann::json::value_t::discarded))),
              "unknown_type");
}

TEST(compact_json, writes_members_in_name_order_and_big_numbers_bare) {
    // The input mixes white space, unsorted names and several escapes, so that writing has
    // something to normalise.
    const nlohmann::json value = parse_json_document(
        "{ \"b\": [1, -2, 2.5, 1E3, \"x\\\"\\n\\u0001/\\u00e9\"],\n \"a\": null, \"c\": "
        "123456789012345678901234567890, \"\\t\": {}, \"e\": [], \"d\": -0.0, \"f\": [-1E+999, 1.5e400] }");
    EXPECT_EQ(compact_json(value),
              "{\"\\t\":{},\"a\":null,\"b\":[1,-2,2.5,1000.0,\"x\\\"\\n\\u0001/\xc3\xa9\"],"
              "\"c\":123456789012345678901234567890,\"d\":-0.0,\"e\":[],\"f\":[-1E+999,1.5e400]}");
    // What is written reads back as the same value.
    EXPECT_EQ(parse_json_document(compact_json(value)), value);
}

TEST(big_integers, keep_their_digits) {
    // Too low for a signed 64-bit integer, so no native number type could return these digits
    // exactly.
    const nlohmann::json value = make_big_integer("-98765432109876543210");
    EXPECT_TRUE(is_big_integer(value));
    EXPECT_EQ(string_content(value), "-98765432109876543210");
    EXPECT_EQ(value_text(value), "-98765432109876543210");
    EXPECT_FALSE(is_big_integer(nlohmann::json::binary({1, 2})));
    // A string of digits must not pass for a big integer: get_single_integer_value asks this first
    // and would refuse the text "1" instead of reading it as 1.
    EXPECT_FALSE(is_big_integer(nlohmann::json("1")));
}

// A big integer and a big decimal of the same text are two values, the one no integer.
TEST(big_decimals, keep_their_text) {
    const nlohmann::json value = make_big_decimal("-1.5E+400");
    EXPECT_TRUE(is_big_decimal(value));
    EXPECT_FALSE(is_big_integer(value));
    EXPECT_TRUE(is_big_number(value));
    // The kind depends on how the value was made, not on its size, so even 1 counts.
    EXPECT_TRUE(is_big_number(make_big_integer("1")));
    EXPECT_EQ(string_content(value), "-1.5E+400");
    EXPECT_EQ(value_text(value), "-1.5E+400");
    EXPECT_NE(make_big_decimal("12"), make_big_integer("12"));
    EXPECT_FALSE(is_big_decimal(nlohmann::json::binary({1, 2})));
    // Were this text taken for a big decimal, get_single_integer_value would refuse it as a
    // double, where a string is read by its prefix and gives 1.
    EXPECT_FALSE(is_big_decimal(nlohmann::json("1e400")));
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::libjsonparser
