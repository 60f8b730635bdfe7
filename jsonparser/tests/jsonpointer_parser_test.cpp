/*
 * Runs JSON texts through the parsers made by the jsonpointer factories and compares what the
 * getters give with expected texts. In the table tests run_queries parses a document, then asks it
 * a list of queries through a getter, and outcome turns a returned value or a thrown exception
 * into one string to compare. A row such as query_error[Invalid array index] therefore expects an
 * exception, and a plain text a value. Tests of lifetime, validation and parse failures call the
 * factories directly, the last of these partly through parse_error_text. The tests share constant
 * data and helpers but no parser, so they can run in any order.
 */
#include "outcome.hpp"

#include <libjsonparser/json_document.hpp>
#include <libjsonparser/json_value.hpp>
#include <libjsonparser/jsonpointer_parser.hpp>
#include <libjsonparser/parser_factories.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace tarvolin::monitoring_modules::libjsonparser {
namespace {

using testing::outcome;

// The expected text is either the rendered value or the exception's name with its detail in
// brackets.
struct query_case {
    std::string query;
    std::string expected;
};

using getter = std::function<std::string(const libparser::parser_interface&, const std::string&)>;

// One parser answers the whole table, so a query that disturbed it would show in later rows.
// Parsing happens outside outcome: a document that is refused throws out of this helper and fails
// the test instead of being matched against a row.
void run_queries(const std::string& json, const std::vector<query_case>& cases, const getter& get) {
    const auto parser = create_jsonpointer_parser(json);
    for (const auto& c : cases) {
        SCOPED_TRACE("query '" + c.query + "'");
        // The getter runs inside the lambda so that outcome can turn its exception into text.
        // EXPECT_EQ lets the remaining rows run after a mismatch.
        EXPECT_EQ(outcome([&] { return get(*parser, c.query); }), c.expected);
    }
}

std::string value_string(const libparser::parser_interface& p, const std::string& q) {
    return p.get_value_string(q);
}

// Joins the documents with one space inside parentheses, so that an empty list gives "()" and two
// objects give "({...} {...})". The pointers are dereferenced unchecked and must not be null.
std::string documents(const std::vector<std::unique_ptr<libparser::parser_interface>>& parsers) {
    std::string out;
    for (const auto& parser : parsers) {
        out += (out.empty() ? "" : " ") + parser->str();
    }
    return "(" + out + ")";
}

// Holds names with characters that mean something in a query (dot, backslash) or in a JSON Pointer
// (slash, tilde), next to empty values. It has 12 top-level members, a count that the row for the
// empty query expects, so adding a member means changing that row. The name written k\\.l here is
// JSON for k\.l.
const std::string query_document =
    R"({"Members": [{"@odata.id": "/a"}, {"@odata.id": "/b"}], "Name": "", "Count": 0,
        "Links": {}, "a/b": 1, "x.y": 2, "m~n": 3, "~1": 4, "k\\.l": 5, "": {"": "e"},
        "@odata.id": "/self", "@odata": {"id": "nested"}})";

// A dot separates names, and a backslash right before a dot makes the dot part of the name:
// @odata\.id reads the member of that name, while @odata.id goes into @odata and reads its id.
// Other backslashes stay as they are, so k\\.l finds k\.l and a\/b finds nothing. Slash and tilde
// need no escape. A lone dot splits into two empty names, which lead through the member "" to "e".
TEST(jsonpointer_parser, query_syntax) {
    // A missing object member is an empty result, even when the query goes on below it, but a bad
    // array index is a query error. Members has two elements, so index 2 is past its end, and so
    // is "-", which in JSON Pointer stands for the place after the last element. An index with a
    // sign or a leading zero, an empty one or one too long to hold is invalid. Going below a
    // number or a string is an error too, even below the empty Name.
    run_queries(query_document,
                {{"Members.1.@odata\\.id", "/b"},
                 {"Members.0.@odata\\.id", "/a"},
                 {"@odata\\.id", "/self"},
                 {"@odata.id", "nested"},
                 {"a/b", "1"},
                 {"x\\.y", "2"},
                 {"m~n", "3"},
                 {"~1", "4"},
                 {"k\\\\.l", "5"},
                 {".", "e"},
                 {"Count", "0"},
                 // missing members and empty values: nothing found
                 {"x.y", "empty_result[x.y]"},
                 {"Name", "empty_result[Name]"},
                 {"Links", "empty_result[Links]"},
                 {"Missing.deeper", "empty_result[Missing.deeper]"},
                 {"Links.Chassis", "empty_result[Links.Chassis]"},
                 {"a\\/b", "empty_result[a\\/b]"},
                 // the query cannot be resolved
                 {"Members.2.@odata\\.id", "query_error[Index exceeds array size]"},
                 {"Members.-", "query_error[Index exceeds array size]"},
                 {"Members.x", "query_error[Invalid array index]"},
                 {"Members.01", "query_error[Invalid array index]"},
                 {"Members.+1", "query_error[Invalid array index]"},
                 {"Members.", "query_error[Invalid array index]"},
                 {"Members.99999999999999999999999", "query_error[Invalid array index]"},
                 {"Count.z", "query_error[Expected object or array]"},
                 {"Name.x", "query_error[Expected object or array]"},
                 // found, but not one text
                 {"Members", "unexpected_array_error[Array size is: 2]"},
                 {"Members.0", "unexpected_type_error[object]"},
                 {"", "unexpected_array_error[Array size is: 12]"}},
                value_string);
}

// The fallback replaces a missing member, an empty string and an object where text was wanted. It
// does not hide a query that cannot be resolved (Name.First, Id.5) or an array with several
// elements (Id). A null reads as an empty text without the fallback, and an array of one element
// reads as that element, so Tags gives x.
TEST(jsonpointer_parser, value_string_or_falls_back_only_for_missing_and_mistyped_values) {
    run_queries(
        R"({"Name": "PSU1", "Model": "", "Status": {"State": null}, "Id": [1, 2],
            "SerialNumber": {"a": "1"}, "Tags": ["x"]})",
        {{"Name", "PSU1"},
         {"Manufacturer", "n/a"},
         {"Model", "n/a"},
         {"Status.State", ""},
         {"SerialNumber", "n/a"},
         {"Tags", "x"},
         {"Id", "unexpected_array_error[Array size is: 2]"},
         {"Name.First", "query_error[Expected object or array]"},
         {"Id.5", "query_error[Index exceeds array size]"}},
        [](const libparser::parser_interface& p, const std::string& q) {
            return p.get_value_string_or(q, "n/a");
        });
}

// Pins the full message of the exception, of which the table rows show just the query.
TEST(jsonpointer_parser, empty_result_names_the_query) {
    const auto parser = create_jsonpointer_parser(R"({"Name": "PSU1"})");
    try {
        parser->get_value_string("Manufacturer");
        // Reached when the getter returns instead of throwing. An exception of another type is not
        // caught below and fails the test as well.
        FAIL() << "no exception";
    } catch (const libparser::exceptions::empty_result& error) {
        EXPECT_STREQ(error.what(), "The queried field \"Manufacturer\" is empty.");
    }
    // For the same missing member get_object throws nothing and returns a null pointer, which
    // callers must check.
    EXPECT_EQ(parser->get_object("Manufacturer"), nullptr);
}

// Errors name the type in which the value is stored. A non-negative integer is stored unsigned, so
// even 0 is reported as uint64.
TEST(jsonpointer_parser, scalar_getters) {
    const std::string json =
        R"({"Count": 0, "Watts": 12.5, "Text": "7", "On": true, "Big": 18446744073709551615})";
    // Text holding digits is converted, a fraction is refused rather than cut. Count and Big are
    // both stored unsigned, but Big is 2^64 - 1, above the int64 maximum of 9223372036854775807,
    // so it is refused.
    run_queries(json,
                {{"Count", "0"}, {"Text", "7"}, {"Watts", "unexpected_type_error[double]"},
                 {"Big", "unexpected_type_error[uint64]"}},
                [](const auto& p, const auto& q) { return std::to_string(p.get_value_int64(q)); });
    run_queries(json, {{"Watts", "12.5"}, {"Count", "0"}, {"On", "unexpected_type_error[bool]"}},
                [](const auto& p, const auto& q) { return testing::render(p.get_value_double(q)); });
    // Numbers are not taken as truth values: 0 is an error, not false.
    run_queries(json, {{"On", "true"}, {"Count", "unexpected_type_error[uint64]"}},
                [](const auto& p, const auto& q) { return testing::render(p.get_value_bool(q)); });
}

TEST(jsonpointer_parser, collection_getters_give_empty_results_where_nothing_is_found) {
    // An object gives the texts of its member values, so @odata gives nested, and an element that
    // is itself an object gives its compact JSON. The empty string in Name counts as nothing
    // found, whereas the number in Count is a value of the wrong type.
    run_queries(query_document,
                {{"Members", R"({{"@odata.id":"/a"}|{"@odata.id":"/b"}})"},
                 {"@odata", "{nested}"},
                 {"Links.Chassis", "{}"},
                 {"Name", "{}"},
                 {"Count", "unexpected_type_error[uint64]"},
                 {"Members.5", "query_error[Index exceeds array size]"}},
                [](const auto& p, const auto& q) { return testing::render(p.get_string_array(q)); });

    // Ends each pair with a semicolon, so an object without members gives an empty text. The pairs
    // keep the order in which the returned container yields them.
    const getter string_object = [](const auto& p, const auto& q) {
        std::string out;
        for (const auto& [name, text] : p.get_string_object(q)) {
            out += name + "=" + text + ";";
        }
        return out;
    };
    // The result comes in name order although b stands first in the text. Values become text: 2
    // gives "2", and the nested object its compact JSON.
    run_queries(R"({"b": 2, "a": "x", "c": {"d": [1]}})", {{"", "a=x;b=2;c={\"d\":[1]};"}},
                string_object);
    // An array is refused here, although get_string_array accepts one.
    run_queries(query_document,
                {{"Links", ""}, {"Missing", ""}, {"Members", "unexpected_type_error[array]"},
                 {"Count", "unexpected_type_error[uint64]"}},
                string_object);

    const getter array_of_objects = [](const auto& p, const auto& q) {
        return documents(p.get_array_of_objects(q));
    };
    // The empty object Links counts as nothing found and gives an empty list, like a missing
    // member, while the non-empty object @odata is a type error.
    run_queries(query_document,
                {{"Members", R"(({"@odata.id":"/a"} {"@odata.id":"/b"}))"},
                 {"Links.Chassis", "()"},
                 {"Links", "()"},
                 {"@odata", "unexpected_type_error[object]"},
                 {"Count", "unexpected_type_error[uint64]"}},
                array_of_objects);
    // One element that is no object fails the whole call, wherever it stands; the objects before
    // or after it are not returned. The error names the type of that element.
    run_queries("[1, {}]", {{"", "unexpected_type_error[uint64]"}}, array_of_objects);
    run_queries(R"([{}, {"a": 1}, "x"])", {{"", "unexpected_type_error[string]"}}, array_of_objects);
    // An empty object inside the array is kept as a document of its own, unlike an empty object
    // that is queried directly.
    run_queries(R"([{}, {"a": 1}])", {{"", R"(({} {"a":1}))"}}, array_of_objects);

    // Renders a null pointer as "null", to tell nothing found from a document.
    const getter object = [](const auto& p, const auto& q) {
        const auto sub = p.get_object(q);
        return sub ? sub->str() : "null";
    };
    run_queries(query_document,
                {{"Links", "null"},
                 {"Missing", "null"},
                 {"@odata", R"({"id":"nested"})"},
                 {"Members.1", R"({"@odata.id":"/b"})"},
                 {"Members", "unexpected_type_error[array]"},
                 {"Count", "unexpected_type_error[uint64]"},
                 {"Members.7", "query_error[Index exceeds array size]"}},
                object);
    // An empty object gives null even when it is the whole document.
    run_queries("{}", {{"", "null"}}, object);
    // The empty query gives the whole document back. An array holding a single object is not
    // unwrapped, though the string getter does unwrap an array of one text.
    run_queries(R"({"b": [{"a": 1}]})", {{"", R"({"b":[{"a":1}]})"}, {"b", "unexpected_type_error[array]"}},
                object);
}

// Numbers are written from their parsed value, so 2.50 comes out as 2.5.
TEST(jsonpointer_parser, str_is_compact_with_members_in_name_order) {
    const auto parser = create_jsonpointer_parser("{ \"b\" : [ 1 , 2.50 ] ,\n \"a\" : null }");
    EXPECT_EQ(parser->str(), R"({"a":null,"b":[1,2.5]})");
}

// Sub-documents share the parsed document instead of copying it.
TEST(jsonpointer_parser, sub_documents_outlive_their_parent) {
    auto parent = create_jsonpointer_parser(
        R"({"Members": [{"Id": "1", "Status": {"Health": "OK"}}, {"Id": "2"}]})");
    auto members = parent->get_array_of_objects("Members");
    auto status = members.at(0)->get_object("Status");
    // Destroys the root parser, and the next step the member parser that status was taken from.
    // The document must then be kept alive by status and by the remaining member themselves.
    parent.reset();
    members.erase(members.begin());
    EXPECT_EQ(status->get_value_string("Health"), "OK");
    EXPECT_EQ(members.at(0)->str(), R"({"Id":"2"})");
    // An empty query on a sub-document means the sub-document, not the root it was cut from.
    EXPECT_EQ(status->get_object("")->str(), R"({"Health":"OK"})");
}

// A sub-document answers from the shared tree, the other parser from the text that str() wrote.
// Equal answers show that str() loses nothing the getters can tell, such as the 30 digits of Big
// or the escapes in Text.
TEST(jsonpointer_parser, sub_documents_answer_like_their_text_parsed_anew) {
    const auto parent = create_jsonpointer_parser(
        R"({"Node": {"Big": 123456789012345678901234567890, "Neg": -5, "Real": 0.1, "E": "",
                     "Text": "a\u00e9\n\"", "List": [1, [2], {"x": null}], "Empty": {}}})");
    const auto shared = parent->get_object("Node");
    const auto reparsed = create_jsonpointer_parser(shared->str());
    EXPECT_EQ(shared->str(), reparsed->str());
    // Covers the kinds of value in Node, a null inside an array, a missing name and an index past
    // the end of the three-element List.
    for (const std::string query : {"Big", "Neg", "Real", "E", "Text", "List", "List.1", "List.2.x",
                                    "Empty", "Missing", "List.9"}) {
        SCOPED_TRACE(query);
        // Comparing outcomes rather than values requires both parsers to fail alike too, with the
        // same exception and detail.
        EXPECT_EQ(outcome([&] { return shared->get_value_string(query); }),
                  outcome([&] { return reparsed->get_value_string(query); }));
        EXPECT_EQ(outcome([&] { return shared->get_string_array(query); }),
                  outcome([&] { return reparsed->get_string_array(query); }));
        EXPECT_EQ(outcome([&] { return shared->get_value_double(query); }),
                  outcome([&] { return reparsed->get_value_double(query); }));
    }
}

// A plain gmock mock: a call to a method without an expectation prints a warning and returns
// false, but does not fail the test.
class mock_validator final : public json_validator_interface {
public:
    MOCK_METHOD(bool, is_valid, (const nlohmann::json&), (const, override));
    MOCK_METHOD(bool, validate, (const nlohmann::json&), (const, override));
};

TEST(jsonpointer_parser, validating_constructor_calls_validate_once) {
    mock_validator validator;
    // WillOnce without Times expects exactly one call. The validator sees the parsed document, and
    // its false does not stop construction, as the next step shows: just an exception refuses a
    // document.
    EXPECT_CALL(validator, validate(nlohmann::json{{"a", 1}})).WillOnce(::testing::Return(false));
    EXPECT_EQ(create_validating_jsonpointer_parser(R"({"a": 1})", validator)->str(), R"({"a":1})");

    mock_validator refusing;
    // What the validator throws must leave the factory, so that no parser comes back for a refused
    // document.
    EXPECT_CALL(refusing, validate(::testing::_))
        .WillOnce(::testing::Throw(exceptions::exception("schema")));
    EXPECT_THROW(create_validating_jsonpointer_parser("{}", refusing), exceptions::exception);
}

TEST(jsonpointer_parser, refuses_text_that_is_not_json) {
    // Besides empty, foreign and cut-off texts, these are a second document after the first, a
    // trailing comma, numbers lacking digits after the point or the exponent sign, and a byte that
    // is not valid UTF-8.
    for (const std::string text : {"", "<html><body>Error</body></html>", "{\"a\": }", "[1, 2",
                                   "{} {}", "{\"a\": 1,}", "1.e400", "-1E+", "\"\xff\""}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(create_jsonpointer_parser(text), exceptions::parse_error);
    }
}

// The innermost array is empty, so depth 2 gives [[]].
std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Gives "parsed" for an accepted text, so that a comparison with an error message fails visibly.
// Exceptions other than parse_error pass through.
std::string parse_error_text(const std::string& text) {
    try {
        create_jsonpointer_parser(text);
    } catch (const exceptions::parse_error& error) {
        return error.what();
    }
    return "parsed";
}

// nlohmann copies values recursively: a document nested some hundred thousand levels deep parses
// and then overflows the stack on its first copy.
TEST(jsonpointer_parser, refuses_documents_nested_deeper_than_1024_levels) {
    const std::string refused =
        "The received JSON data could not be parsed. Nesting depth exceeds the limit of 1024";
    // 1024 levels are the last accepted depth, and str() must be able to write them too; 1025 is
    // the first one refused.
    EXPECT_EQ(create_jsonpointer_parser(nested_arrays(1024))->str(), nested_arrays(1024));
    EXPECT_EQ(parse_error_text(nested_arrays(1025)), refused);
    EXPECT_EQ(parse_error_text(nested_arrays(100000)), refused);
    // These objects are never closed and hold no value. The expected message is still the one
    // about depth, so the limit must strike before the parser reaches the faulty end of the text.
    std::string objects;
    for (int i = 0; i < 100000; ++i) {
        objects += "{\"a\":";
    }
    EXPECT_EQ(parse_error_text(objects), refused);
}

TEST(jsonpointer_parser, parse_errors_quote_a_short_excerpt_only) {
    const std::string long_text(100000, 'x');
    // Puts the long run into a different place in each text: an unclosed string, a string with a
    // control character, a number with an unfinished exponent, bare text, a member name before a
    // bad literal, and markup.
    for (const std::string& body : {"\"" + long_text, "\"" + long_text + "\x01\"", std::string(400, '1') + ".5e",
                                    "[" + long_text, "{\"" + long_text + "\": tru }", "<html>" + long_text}) {
        // Only the start of the text goes into the trace, as the whole would flood the output of a
        // failure.
        SCOPED_TRACE(body.substr(0, 10));
        const std::string text = parse_error_text(body);
        EXPECT_THAT(text, ::testing::StartsWith("The received JSON data could not be parsed. "));
        EXPECT_LT(text.size(), 300U) << text;
    }
    // The excerpt is cut after 40 characters, here the opening quote and 39 of the x, followed by
    // three dots.
    EXPECT_THAT(parse_error_text("\"" + long_text),
                ::testing::HasSubstr("last read: '\"" + std::string(39, 'x') + "...'"));
}

// nlohmann reads an integer beyond 64 bits as a double; one beyond the double's range (about 309
// digits) failed the whole document with "number overflow".
TEST(jsonpointer_parser, integers_of_any_length_read_as_their_digits) {
    const std::string d400(400, '7');
    // A nine and 99,999 zeros, hence 100,000 digits.
    const std::string d100k = "9" + std::string(99999, '0');
    // Digits in strings and names, an escaped quote and an escaped backslash before a long integer.
    const std::string strings = R"({"s": "12345678901234567890123\" 12345678901234567890123", "t": "-)" + d400 +
                                R"(\\", ")" + d400 + R"(": )" + d400 + "}";
    // The texts field is the rendered string array: elements in braces, separated by a bar.
    struct integer_case {
        std::string name, json, texts;
    };
    // 309 digits are the border: 1 followed by 308 zeros still fits a double and 309 nines do not,
    // yet both must read as digits. In the row with strings the member named by digits sorts
    // before s and t, so its value comes first. A negative zero without a fraction reads as 0.
    const std::vector<integer_case> cases{
        {"400 digits", "[" + d400 + "]", "{" + d400 + "}"},
        {"negative", "[-" + d400 + "]", "{-" + d400 + "}"},
        {"100,000 digits", "[" + d100k + "]", "{" + d100k + "}"},
        {"21 digits", "[123456789012345678901]", "{123456789012345678901}"},
        {"308 digits", "[" + std::string(308, '9') + "]", "{" + std::string(308, '9') + "}"},
        {"309 digits", "[" + std::string(309, '9') + "]", "{" + std::string(309, '9') + "}"},
        {"309 digits within a double's range", "[1" + std::string(308, '0') + "]", "{1" + std::string(308, '0') + "}"},
        {"among other numbers", "[1e5, " + d400 + ", 2.5, -" + d100k + ", 0, -0, 3, " + d400 + "1]",
         "{100000.0|" + d400 + "|2.5|-" + d100k + "|0|0|3|" + d400 + "1}"},
        {"after digits in strings", strings,
         "{" + d400 + "|12345678901234567890123\" 12345678901234567890123|-" + d400 + "\\}"},
        {"a zero before digits", "[0, " + d400 + "]", "{0|" + d400 + "}"},
        {"across lines", "{\n  \"a\": [\n    " + d400 + ",\n    -" + d400 + "\n  ]\n}",
         "{[" + d400 + ",-" + d400 + "]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty query takes the whole document, so the same call serves arrays and objects.
        EXPECT_EQ(testing::render(create_jsonpointer_parser(c.json)->get_string_array("")), c.texts);
    }
    // As every big integer: no 64-bit integer, no double.
    const auto parser = create_jsonpointer_parser(R"({"Reading": )" + d400 + "}");
    EXPECT_EQ(parser->get_value_string("Reading"), d400);
    // The integer getter refuses the value by type, while the double getter tries to convert the
    // digits and fails on their range.
    EXPECT_EQ(outcome([&] { return parser->get_value_int64("Reading"); }), "unexpected_type_error[uint64]");
    EXPECT_EQ(outcome([&] { return parser->get_value_double("Reading"); }),
              "conversion_error[" + d400 + ",floating point]");
    // The digits are written without quotes, so the text still holds a number when it is parsed
    // again.
    EXPECT_EQ(parser->str(), R"({"Reading":)" + d400 + "}");
}

// nlohmann refuses a number beyond a double's range ("number overflow"), and such a number failed
// the whole document. It is a big decimal of its text, which reads as that text; as a number it
// is a double all the same, of no 64-bit integer and beyond a double.
TEST(jsonpointer_parser, numbers_beyond_a_double_read_as_their_text) {
    const std::string d400(400, '7');
    // 1.7976931348623159e308 lies just above the largest double. The 400 digits with e-90 are
    // about 7.8e309 and still too large, while e-100 brings them to 7.8e299, which is among the
    // doubles below. One exponent is itself too long for a 64-bit integer.
    for (const std::string& number :
         std::vector<std::string>{"1e400", "-1E+999", "1E+400", "1.7976931348623159e308", "-0.1e310",
                                  "1e99999999999999999999", d400 + ".5", d400 + "e0", d400 + "e-90"}) {
        SCOPED_TRACE(number.substr(0, 24));
        // The number stands both in a nested object and before another array element, so the
        // values after it must be read correctly as well.
        const auto parser = create_jsonpointer_parser(
            R"({"Oem": {"Counter": )" + number + R"(}, "Name": "PSU1", "Watts": 230, "Then": [)" + number + ", 1.5]}");
        // In a member never read: the others read as ever.
        EXPECT_EQ(parser->get_value_string("Name"), "PSU1");
        EXPECT_EQ(parser->get_value_int64("Watts"), 230);
        EXPECT_EQ(testing::render(parser->get_value_double("Then.1")), "1.5");
        // Read directly: its text as the server wrote it.
        EXPECT_EQ(parser->get_value_string("Oem.Counter"), number);
        EXPECT_EQ(testing::render(parser->get_string_array("Then")), "{" + number + "|1.5}");
        // The type named depends on the getter: double here, string for the bool getter below.
        // Code that tells errors apart by that name must expect both.
        EXPECT_EQ(outcome([&] { return parser->get_value_int64("Oem.Counter"); }), "unexpected_type_error[double]");
        EXPECT_EQ(outcome([&] { return parser->get_value_double("Oem.Counter"); }),
                  "conversion_error[" + number + ",floating point]");
        EXPECT_EQ(outcome([&] { return parser->get_value_bool("Oem.Counter"); }), "unexpected_type_error[string]");
        // Writing keeps the original spelling, so 1E+400 is not changed to another form of the
        // same number.
        EXPECT_EQ(parser->get_object("Oem")->str(), R"({"Counter":)" + number + "}");
    }
    // Within a double's range, or too small for it, a number reads as the double nlohmann makes.
    struct double_case {
        std::string number, text;
    };
    // The second row is -1.7976931348623158e308, which still rounds to the largest double, where a
    // last digit of 9 would be out of range. Numbers too small become zero and keep their sign,
    // and 1e-310 survives as a subnormal double.
    const std::vector<double_case> doubles{
        {"1.7976931348623157e308", "1.7976931348623157e+308"},
        {"-0.17976931348623158e309", "-1.7976931348623157e+308"},
        {"1" + std::string(308, '0') + ".5", "1e+308"},
        {d400 + "e-100", "7.777777777777778e+299"},
        {"1e-400", "0.0"},
        {"-1E-999", "-0.0"},
        {"0." + std::string(400, '0') + "1", "0.0"},
        {"1e-310", "1e-310"},
    };
    for (const auto& c : doubles) {
        SCOPED_TRACE(c.number.substr(0, 24));
        const auto parser = create_jsonpointer_parser("[" + c.number + "]");
        // The array has one element, so the string getter gives the text of that element.
        EXPECT_EQ(parser->get_value_string(""), c.text);
        // A number written with a point or an exponent stays a double even when its value is
        // whole, such as 1e+308.
        EXPECT_EQ(outcome([&] { return parser->get_value_int64(""); }), "unexpected_type_error[double]");
    }
}

// A text that is no JSON is refused as before, at the same line and column and with the same
// excerpt, whether or not long numbers come before the fault: they are read a second time behind
// a mask of the same length.
TEST(jsonpointer_parser, long_numbers_keep_every_error_where_it_was) {
    const std::string d400(400, '7');
    // Error excerpts are cut after 40 characters, so a long number at their start shows as 40
    // sevens and three dots.
    const std::string excerpt = std::string(40, '7') + "...";
    const std::string invalid_literal = "invalid literal; last read: '" + excerpt + "'";
    // The error field leaves out the common start of the message, which the comparison at the end
    // adds.
    struct error_case {
        std::string name, json, error;
    };
    // Columns count from 1. In the first row the bracket takes column 1, the digits 2 to 401,
    // comma and space 402 and 403, and tru 404 to 406; the fault shows at the closing bracket,
    // column 407. In [1e400e5] the second e is at column 7, right after the number. A mask one
    // character too long or too short would move these columns.
    const std::vector<error_case> cases{
        {"a fault after it", "[" + d400 + ", tru]",
         "parse_error.101] parse error at line 1, column 407: syntax error while parsing value - " + invalid_literal},
        {"on a later line", "{\"a\": " + d400 + ",\n \"b\": " + d400 + "\n \"c\": 1}",
         "parse_error.101] parse error at line 3, column 4: syntax error while parsing object - "
         "unexpected string literal; expected '}'"},
        {"unterminated", "[" + d400,
         "parse_error.101] parse error at line 1, column 402: syntax error while parsing array - "
         "unexpected end of input; expected ']'"},
        {"text after the document", d400 + " x",
         "parse_error.101] parse error at line 1, column 402: syntax error while parsing value - " + invalid_literal +
             "; expected end of input"},
        {"a long integer as a name", "[" + d400 + ", {" + d400 + ": 1}]",
         "parse_error.101] parse error at line 1, column 804: syntax error while parsing object key - "
         "unexpected number literal; expected string literal"},
        {"a number right before a negative one", "[" + d400 + ", 4-" + d400 + "]",
         "parse_error.101] parse error at line 1, column 805: syntax error while parsing array - "
         "unexpected number literal; expected ']'"},
        {"a string not closed", "[" + d400 + ", \"abc",
         "parse_error.101] parse error at line 1, column 408: syntax error while parsing value - "
         "invalid string: missing closing quote; last read: '\"abc'"},
        {"a fault after 1e400", "[1e400, tru]",
         "parse_error.101] parse error at line 1, column 12: syntax error while parsing value - invalid literal; "
         "last read: '1e400, tru]'"},
        {"after numbers beyond a double, on a later line", "{\"a\": -1E+999,\n \"b\": 1e400\n \"c\": 1}",
         "parse_error.101] parse error at line 3, column 4: syntax error while parsing object - "
         "unexpected string literal; expected '}'"},
        {"a long fraction unterminated", "[" + d400 + ".5",
         "parse_error.101] parse error at line 1, column 404: syntax error while parsing array - "
         "unexpected end of input; expected ']'"},
        {"a long fraction before text", d400 + ".5 x",
         "parse_error.101] parse error at line 1, column 404: syntax error while parsing value - invalid literal; "
         "last read: '" + excerpt + "'; expected end of input"},
        // The mask must end where the number does: an exponent or a point after it is no part of it.
        {"an exponent after an exponent", "[1e400e5]",
         "parse_error.101] parse error at line 1, column 7: syntax error while parsing array - invalid literal; "
         "last read: '1e400e'; expected ']'"},
        {"a point after an exponent", "[1e400.5]",
         "parse_error.101] parse error at line 1, column 7: syntax error while parsing array - invalid literal; "
         "last read: '1e400.'; expected ']'"},
        {"a number right after one beyond a double", "[-1E+999-1]",
         "parse_error.101] parse error at line 1, column 10: syntax error while parsing array - "
         "unexpected number literal; expected ']'"},
        // A malformed number is no number behind the mask either.
        {"a point without digits", "[1e400, 1.e400]",
         "parse_error.101] parse error at line 1, column 11: syntax error while parsing value - invalid number; "
         "expected digit after '.'; last read: '1.e'"},
        {"an exponent without digits", "[" + d400 + ".5, 1e]",
         "parse_error.101] parse error at line 1, column 408: syntax error while parsing value - invalid number; "
         "expected '+', '-', or digit after exponent; last read: '1e]'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the complete message, so a change in line, column, excerpt or wording fails the
        // row, as does a text that parses.
        EXPECT_EQ(parse_error_text(c.json), "The received JSON data could not be parsed. [json.exception." + c.error);
    }
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::libjsonparser
