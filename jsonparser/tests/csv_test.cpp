/*
 * Feeds CSV text to create_csv_parser and checks what comes out, either as the compact JSON from
 * str() or through the query getters. The first test fixes the row and quoting rules in a table.
 * The others cover typed lookups and input that ends inside a quote.
 */
#include "outcome.hpp"

#include <libjsonparser/parser_factories.hpp>

#include <gtest/gtest.h>

namespace tarvolin::monitoring_modules::libjsonparser {
namespace {

struct csv_case {
    std::string name;
    std::string text;
    bool has_header;
    char delimiter;
    std::string expected;
};

// With a header each row becomes an object keyed by it, without one an array. In "short and long
// rows", x fills only h1 and the surplus 3 is dropped.
TEST(csv_parser, reads_rows_of_texts) {
    const std::vector<csv_case> cases{
        {"header", "h1,h2\n1,2\n\n3,4", true, ',', R"([{"h1":"1","h2":"2"},{"h1":"3","h2":"4"}])"},
        {"no header", "h1,h2\n1,2\n\n3,4", false, ',', R"([["h1","h2"],["1","2"],["3","4"]])"},
        {"semicolon", "a;b", false, ';', R"([["a","b"]])"},
        {"tab", "a\tb,c\n", false, '\t', R"([["a","b,c"]])"},
        {"no type inference", "1,2.5,true,null", false, ',', R"([["1","2.5","true","null"]])"},
        {"crlf and cr", "a,b\r\n1,2\r3,4\r\n", true, ',', R"([{"a":"1","b":"2"},{"a":"3","b":"4"}])"},
        {"empty lines before the header", "\n\r\nh\nv\n\n", true, ',', R"([{"h":"v"}])"},
        {"empty fields", "a,,b\nc,\n,", false, ',', R"([["a","","b"],["c",""],["",""]])"},
        {"blank line is no empty line", " \n", false, ',', R"([[" "]])"},
        {"quoted", "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"\n", false, ',',
         R"([["a,b","say \"hi\"","two\nlines"]])"},
        {"quote inside an unquoted field", "a\"b,c", false, ',', R"([["a\"b","c"]])"},
        {"short and long rows", "h1,h2\nx\n1,2,3", true, ',', R"([{"h1":"x"},{"h1":"1","h2":"2"}])"},
        {"header only", "h1,h2\n", true, ',', "[]"},
        {"empty text with header", "", true, ',', "[]"},
        {"empty text", "", false, ',', "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(create_csv_parser(c.text, c.has_header, c.delimiter)->str(), c.expected);
    }
}

TEST(csv_parser, answers_queries) {
    // The header is not counted as a row, so 0 is PSU1. Fields stay text until get_value_int64
    // converts "450", and the empty Watts of row 1 raises instead of returning "".
    const auto parser = create_csv_parser("Name,Watts\nPSU1,450\nPSU2,\n", true, ',');
    EXPECT_EQ(parser->get_value_string("0.Name"), "PSU1");
    EXPECT_EQ(parser->get_value_int64("0.Watts"), 450);
    EXPECT_THROW(parser->get_value_string("1.Watts"), libparser::exceptions::empty_result);
    EXPECT_EQ(parser->get_array_of_objects("").size(), 2U);
}

TEST(csv_parser, refuses_an_unterminated_quote) {
    // The line break and c belong to the open field, so the text ends inside it. The lambda covers
    // both creation and str(), whichever raises.
    EXPECT_EQ(testing::outcome([] { return create_csv_parser("a,\"b\nc", false, ',')->str(); }),
              "parse_error[Unexpected end of CSV text inside a quoted field]");
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::libjsonparser
