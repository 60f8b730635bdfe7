/*
 * Checks the JSONPath parser through the getters of its interface, and the eval function that
 * queries can call. run_queries parses the shared document once and sends each query of a table
 * through a getter passed in by the test; outcome turns the value or the exception into one text,
 * so that results and errors stand side by side. Other tests build parsers over documents of their
 * own, for filters and for numbers beyond a double's range. The last test calls eval's body
 * directly, without a query.
 */
#include "outcome.hpp"

#include <libjsonparser/custom_json_functions.hpp>
#include <libjsonparser/json_document.hpp>
#include <libjsonparser/json_value.hpp>
#include <libjsonparser/parser_factories.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace tarvolin::monitoring_modules::libjsonparser {
namespace {

using testing::outcome;

// The members are written here in another order than they come back: results follow the names, so
// "$.*" gives Members, Name, On.
const std::string document = R"({"Name": "PSU1", "Members": [{"Id": "1"}, {"Id": "2"}], "On": true})";

struct query_case {
    std::string query;
    std::string expected;  // the whole outcome, or its beginning when it ends in "["
};

void run_queries(const std::vector<query_case>& cases,
                 const std::function<std::string(const libparser::parser_interface&,
                                                 const std::string&)>& get) {
    const auto parser = create_jsonpath_parser(document);
    for (const auto& c : cases) {
        SCOPED_TRACE("query '" + c.query + "'");
        const std::string got = outcome([&] { return get(*parser, c.query); });
        // An expected text ending in "[" names the kind of error and leaves its message open; the
        // other rows have to fit exactly.
        if (c.expected.ends_with('[')) {
            EXPECT_THAT(got, ::testing::StartsWith(c.expected));
        } else {
            EXPECT_EQ(got, c.expected);
        }
    }
}

// A single value needs exactly one match: none is empty_result with the query quoted, several are
// unexpected_array_error with their number, and an object is refused for its type. Positions count
// from 0. In the match row the quote that opens the pattern is character 23, so the refusal points
// at the pattern and not at the call. "name" is read as a function name and fails at its end,
// whereas "Name" cannot begin one, since function names start in lower case.
TEST(jsonpath_parser, value_string) {
    run_queries({{"$.Name", "PSU1"},
                 {"$['Name']", "PSU1"},
                 {" $ . Name", "query_error["},
                 {"$.Members[0].Id", "1"},
                 {"$.Members[ 1 ]['Id']", "2"},
                 {"$[\"Members\"][-1].Id", "2"},
                 {"$.On", "true"},
                 {"$.Members[*].Id", "unexpected_array_error[Array size is: 2]"},
                 {"$.*", "unexpected_array_error[Array size is: 3]"},
                 {"$", "unexpected_type_error[object]"},
                 {"$.Missing", "empty_result[$.Missing]"},
                 {"$.Members[5].Id", "empty_result[$.Members[5].Id]"},
                 {"$.Name.x", "empty_result[$.Name.x]"},
                 {"", "empty_result[]"},
                 {"$.[", "query_error[Expected identifier at position 2]"},
                 {"$.Members[", "query_error[Unexpected end of jsonpath input at position 10]"},
                 {"$.Members[0", "query_error[Unexpected end of jsonpath input at position 11]"},
                 {"$.Members[x]", "query_error[Expected name, wildcard, index, slice or filter selector at position 10]"},
                 {"$.Members[?match(@.Id, 'a{1001}')].Id",
                  "query_error[Regular expression beyond the engine's limits (a repetition count above 1000) at "
                  "position 23]"},
                 {"$..Id", "unexpected_array_error[Array size is: 2]"},
                 {"$..[?@.Id == '2'].Id", "2"},
                 {"$.Members[?@.Id > '1'].Id", "2"},
                 {"$.Name extra", "query_error[Syntax error at position 7]"},
                 {"name", "query_error[Unexpected end of jsonpath input at position 4]"},
                 {"Name", "query_error[Expected '$' or function expression at position 0]"},
                 {"@.Name", "query_error[Expected '$' or function expression at position 0]"}},
                [](const auto& p, const auto& q) { return p.get_value_string(q); });
}

// eval turns true into 1 and false into 0 and gives numbers back unchanged, including one of 30
// digits. A text, an object or a wrong number of arguments is a query_error at the call, position
// 0; a missing member is no error of the query but an empty result.
TEST(jsonpath_parser, eval_function_in_queries) {
    run_queries({{"eval($.On)", "1"},
                 {"eval( $.On )", "1"},
                 {"eval(2.5)", "2.5"},
                 {"eval(false)", "0"},
                 {"eval(eval($.On))", "1"},
                 {"eval(123456789012345678901234567890)", "123456789012345678901234567890"},
                 {"eval($.Name)", "query_error[Invalid type at position 0]"},
                 {"eval('abc')", "query_error[Invalid type at position 0]"},
                 {"eval($.Members[*].Id)", "query_error[Expected singular query at position 5]"},
                 {"eval($.Missing)", "empty_result[eval($.Missing)]"},
                 {"eval($.Members)", "query_error[Invalid type at position 0]"},
                 {"eval($.On, 1)", "query_error[Invalid arity at position 0]"},
                 {"eval()", "query_error[Invalid arity at position 0]"},
                 {"sum($.On)", "query_error[Unknown function at position 0]"},
                 {"eval($.On", "query_error[Unexpected end of jsonpath input at position 9]"},
                 {"eval($.On]", "query_error[Expected , or ) at position 9]"},
                 {"eval(tru)", "query_error[Invalid literal at position 5]"}},
                [](const auto& p, const auto& q) { return p.get_value_string(q); });
    // The integer getter converts the text "2" of the Id as well as eval's number.
    run_queries({{"eval($.On)", "1"}, {"$.Members[1].Id", "2"}},
                [](const auto& p, const auto& q) { return std::to_string(p.get_value_int64(q)); });
    run_queries({{"eval(2.5)", "2.5"}},
                [](const auto& p, const auto& q) { return testing::render(p.get_value_double(q)); });
    // eval has already made the boolean an integer, so the boolean getter refuses the result,
    // while it reads $.On itself.
    run_queries({{"$.On", "true"}, {"eval($.On)", "unexpected_type_error[int64]"}},
                [](const auto& p, const auto& q) { return testing::render(p.get_value_bool(q)); });
}

// Unlike the single-value getter, this one takes any number of matches: none gives an empty array,
// one an array of one, and duplicates stay, so [1,0,1] gives 2, 1, 2. Objects and arrays come back
// as their compact JSON.
TEST(jsonpath_parser, string_array) {
    run_queries({{"$.Members[*].Id", "{1|2}"},
                 {"$.Members[*]", R"({{"Id":"1"}|{"Id":"2"}})"},
                 {"$.*", R"({[{"Id":"1"},{"Id":"2"}]|PSU1|true})"},
                 {"$.Name", "{PSU1}"},
                 {"$.Missing", "{}"},
                 {"$..Id", "{1|2}"},
                 {"$.Members[1,0,1].Id", "{2|1|2}"},
                 {"$.Members[?@.Id == '9']", "{}"},
                 {"", "{}"},
                 {"$.[", "query_error["}},
                [](const auto& p, const auto& q) { return testing::render(p.get_string_array(q)); });
}

// eval takes a value and gives one, so it stands in a filter like any ValueType function: a
// boolean compares as 1 or 0, a missing member is Nothing and selects nothing, and a text
// still fails the whole query as at the top level.
TEST(jsonpath_parser, eval_in_filters) {
    const auto parser = create_jsonpath_parser(R"({"PowerSupplies": [
        {"Name": "PSU1", "Healthy": true}, {"Name": "PSU2", "Healthy": false},
        {"Name": "PSU3"}, {"Name": "PSU4", "Healthy": 1}, {"Name": "PSU5", "Healthy": 1.5}]})");
    const auto names = [&](const std::string& query) {
        return outcome([&] { return parser->get_string_array(query); });
    };
    EXPECT_EQ(names("$.PowerSupplies[?eval(@.Healthy)==1].Name"), "{PSU1|PSU4}");
    EXPECT_EQ(names("$.PowerSupplies[?eval(@.Healthy) == 0].Name"), "{PSU2}");
    EXPECT_EQ(names("$.PowerSupplies[?eval(@.Healthy) > 1].Name"), "{PSU5}");
    EXPECT_EQ(names("$.PowerSupplies[?eval(@.Healthy) == eval(true)].Name"), "{PSU1|PSU4}");
    // eval of the text "PSU1" fails the whole query and does not just drop that element; the call
    // starts at character 17.
    EXPECT_EQ(names("$.PowerSupplies[?eval(@.Name) == 1]"), "query_error[Invalid type at position 17]");
    // A bare call in a filter has to give a logical result, and eval gives a value, so it needs a
    // comparison around it.
    EXPECT_EQ(names("$.PowerSupplies[?eval(@.Healthy)]"), "query_error[Function result of the wrong type at position 17]");
    EXPECT_EQ(names("$.PowerSupplies[?eval(@.*) == 1]"), "query_error[Expected singular query at position 22]");
}

// A number beyond a double's range compares with every other number by its exact value; it equals
// no string, and eval gives it back.
TEST(jsonpath_parser, numbers_beyond_a_double_compare_by_exact_value) {
    // 400 nines are 10^400 - 1, one below 1e400. Rounding could make the two equal, so the rows
    // that use $.v[3] show that exact values are compared.
    const std::string d400(400, '9');
    const auto parser = create_jsonpath_parser(R"({"v": [1e400, 2.5, -1E+999, )" + d400 +
                                               R"(, 1E+400, 10e399, 1e-400, 18446744073709551615, "1e400"]})");
    // 1e400, 1E+400 and 10e399 are one value in three spellings: they equal each other, yet each
    // comes back as it was written. 1e-400 is too small for a double and reads as 0.0. The last
    // row needs its first operand, which stops the text "1e400" before it reaches eval and fails
    // the query.
    const std::vector<query_case> cases{
        {"$.v[?@ > 1e308]", "{1e400|" + d400 + "|1E+400|10e399}"},
        {"$.v[?@ < 0]", "{-1E+999}"},
        {"$.v[?@ == $.v[0]]", "{1e400|1E+400|10e399}"},
        {"$.v[?@ > $.v[3]]", "{1e400|1E+400|10e399}"},
        {"$.v[?@ < $.v[3]]", "{2.5|-1E+999|0.0|18446744073709551615}"},
        {"$.v[?@ >= $.v[2] && @ <= 2.5]", "{2.5|-1E+999|0.0}"},
        {"$.v[?@ == '1e400']", "{1e400}"},
        {"$.v[?@ == $.v[8]]", "{1e400}"},
        {"$.v[?@ != '1e400' && eval(@) > 3]", "{1e400|" + d400 + "|1E+400|10e399|18446744073709551615}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(outcome([&] { return parser->get_string_array(c.query); }), c.expected);
    }
    EXPECT_EQ(parser->get_value_string("eval($.v[4])"), "1E+400");
    // The number is kept exactly but has no double, so this getter reports a conversion error
    // rather than giving an infinity.
    EXPECT_EQ(outcome([&] { return parser->get_value_double("$.v[0]"); }), "conversion_error[1e400,floating point]");
}

TEST(jsonpath_parser, object_getters_are_not_implemented) {
    const auto parser = create_jsonpath_parser(document);
    const std::string expected = "exception[NOT YET IMPLEMENTED]";
    EXPECT_EQ(outcome([&] { return parser->get_object("$")->str(); }), expected);
    EXPECT_EQ(outcome([&] { return parser->get_array_of_objects("$.Members").size() == 0; }), expected);
    EXPECT_EQ(outcome([&] { return parser->get_string_object("").empty(); }), expected);
}

TEST(jsonpath_parser, reads_json_like_the_jsonpointer_parser) {
    EXPECT_EQ(create_jsonpath_parser(document)->str(),
              R"({"Members":[{"Id":"1"},{"Id":"2"}],"Name":"PSU1","On":true})");
    EXPECT_THROW(create_jsonpath_parser("{"), exceptions::parse_error);
    // 5000 levels exceed the reader's nesting limit, so this text is refused although its brackets
    // are balanced.
    EXPECT_THROW(create_jsonpath_parser(std::string(5000, '[') + std::string(5000, ']')),
                 exceptions::parse_error);
}

TEST(custom_json_functions, eval) {
    const custom_json_functions<nlohmann::json> functions;
    const auto* eval = functions.find("eval");
    ASSERT_NE(eval, nullptr);
    EXPECT_EQ(eval->parameters, std::vector{jsonpath::declared_type::value_type});
    EXPECT_EQ(eval->result, jsonpath::declared_type::value_type);
    struct eval_case {
        nlohmann::json argument;
        nlohmann::json expected;
        std::string error;
    };
    // eval hands a discarded value through with no error, unlike null, which is an invalid type
    // just as texts, arrays, objects and binary values are.
    const std::vector<eval_case> cases{
        {true, 1, ""},
        {false, 0, ""},
        {2.5, 2.5, ""},
        {-3, -3, ""},
        {7U, 7U, ""},
        {make_big_integer("123456789012345678901234567890"),
         make_big_integer("123456789012345678901234567890"), ""},
        {make_big_decimal("-1E+999"), make_big_decimal("-1E+999"), ""},
        {"abc", nullptr, "Invalid type"},
        {nullptr, nullptr, "Invalid type"},
        {nlohmann::json::array({1}), nullptr, "Invalid type"},
        {nlohmann::json::object(), nullptr, "Invalid type"},
        {nlohmann::json::binary({1}), nullptr, "Invalid type"},
        {nlohmann::json(nlohmann::json::value_t::discarded), nlohmann::json(nlohmann::json::value_t::discarded), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(compact_json(c.argument));
        // body reports a failure through this code and not by throwing. A new one is made for each
        // case, as a code left over from the case before would look like a failure of this one.
        std::error_code error;
        const std::vector<nlohmann::json> arguments{c.argument};
        const nlohmann::json result = eval->body(arguments, error);
        EXPECT_EQ(compact_json(result), compact_json(c.expected));
        // The compact text alone cannot tell 7 from 7U, so the types are compared too.
        EXPECT_EQ(result.type(), c.expected.type());
        EXPECT_EQ(error ? error.message() : "", c.error);
    }
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::libjsonparser
