/*
 * Checks the JSONPath engine: which queries compile, which nodes they select and in what order,
 * and how much work an evaluation may do. Most tests are tables of query and expected text that
 * run_cases evaluates on one parsed document; evaluate turns a refusal into text too, so error
 * positions are checked like results. The budget tests go through run_budget_cases, which also
 * looks at the work charged and the CPU time. Searches on real resources are compared with
 * strings_matching, a separate walk that asks RE2 directly. What the budget cases read from disk
 * is kept in static maps.
 */
#include "../src/iregexp.hpp"

#include <libjsonparser/custom_json_functions.hpp>
#include <libjsonparser/json_document.hpp>
#include <libjsonparser/json_value.hpp>
#include <libjsonparser/jsonpath.hpp>
#include <test_peers/thread_stopwatch.hpp>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::libjsonparser {
namespace {

struct query_case {
    std::string query;
    std::string expected;  // the compact JSON of the matches, or "error: " and the message
};

// Errors of compiling and of evaluating both arrive here as jsonpath_error, so an expected "error:
// ..." does not say which of the two steps refused the query. functions is declared before the
// query is compiled and outlives its evaluation.
std::string evaluate(const nlohmann::json& document, const std::string& query) {
    try {
        const custom_json_functions<nlohmann::json> functions;
        return compact_json(jsonpath::compile(query, functions).evaluate(document));
    } catch (const jsonpath::jsonpath_error& error) {
        return std::string("error: ") + error.what();
    }
}

void run_cases(const std::string& document_text, const std::vector<query_case>& cases) {
    // The document is parsed once and only read afterwards, so a case cannot influence the next
    // one. Taking text and not a JSON value also sends numbers and escapes through the library's
    // own reader.
    const nlohmann::json document = parse_json_document(document_text);
    for (const auto& c : cases) {
        // Queries of many kilobytes are named by their beginning.
        SCOPED_TRACE(c.query.size() <= 300
                         ? "query '" + c.query + "'"
                         : "query '" + c.query.substr(0, 300) + "...' of " + std::to_string(c.query.size()) + " bytes");
        EXPECT_EQ(evaluate(document, c.query), c.expected);
    }
}

// The item n times, separated by the separator.
std::string repeated(const std::string& item, std::size_t n, const std::string& separator) {
    // The separator goes before each item but the first: repeated("0", 3, ",") is "0,0,0". With n
    // = 0 the result is empty.
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += (i == 0 ? "" : separator) + item;
    }
    return text;
}

// Nested arrays, the innermost one empty.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

const std::string selectors_document = R"({
    "Name": "PSU", "Ids": [10, 11, 12, 13, 14, 15, 16], "Nothing": null,
    "Flags": {"y": false, "x": true},
    "Odd name": {"a.b": 1, "'q'": 2, "\"dq\"": 3, "tab\there": 4, "\u00e9": 5, "\ud83d\ude00": 6, "null": 7}})";

TEST(jsonpath, name_selectors) {
    run_cases(selectors_document,
              {{"$.Name", R"(["PSU"])"},
               {"$['Name']", R"(["PSU"])"},
               {R"($["Name"])", R"(["PSU"])"},
               {"$.Nothing", "[null]"},
               {"$['Odd name']['a.b']", "[1]"},
               {"$['Odd name'].a.b", "[]"},
               {R"($['Odd name']['\'q\''])", "[2]"},
               {R"($['Odd name']["'q'"])", "[2]"},
               {R"($['Odd name']['"dq"'])", "[3]"},
               {R"($['Odd name']["\"dq\""])", "[3]"},
               {R"($['Odd name']['tab\there'])", "[4]"},
               {R"($['Odd name']['\u00e9'])", "[5]"},
               {R"($['Odd name']['\u00E9'])", "[5]"},
               {"$['Odd name'].\u00e9", "[5]"},
               {R"($['Odd name']['\ud83d\ude00'])", "[6]"},
               {R"($['Odd name']['\uD83D\uDE00'])", "[6]"},
               {"$['Odd name'].\U0001F600", "[6]"},
               {"$['Odd name'].null", "[7]"},
               {R"($['\u004eame'])", R"(["PSU"])"},
               {R"($['N\/a\\me'])", "[]"},
               {"$.name", "[]"},
               {"$.Name.length", "[]"},
               {"$.Ids.x", "[]"},
               {"$.Nothing.x", "[]"}});
}

// A slice starts at its first bound and stops before the second: [6:2:-2] takes indices 6 and 4
// and gives 16, 14. Bounds outside the array are cut to it, a step of 0 selects nothing, and so
// does an index or slice on an object or a text. The largest integer a query may write, 2^53 - 1,
// also serves as a step: the index after the first lies far outside, so one element is the whole
// result.
TEST(jsonpath, wildcard_index_and_slice_selectors) {
    run_cases(selectors_document,
              {{"$.Flags.*", "[true,false]"},
               {"$.Flags[*]", "[true,false]"},
               {"$.Name[*]", "[]"},
               {"$.Ids[*]", "[10,11,12,13,14,15,16]"},
               {"$.Ids[0]", "[10]"},
               {"$.Ids[6]", "[16]"},
               {"$.Ids[7]", "[]"},
               {"$.Ids[-1]", "[16]"},
               {"$.Ids[-7]", "[10]"},
               {"$.Ids[-8]", "[]"},
               {"$.Flags[0]", "[]"},
               {"$.Ids[2:4]", "[12,13]"},
               {"$.Ids[4:]", "[14,15,16]"},
               {"$.Ids[:2]", "[10,11]"},
               {"$.Ids[:]", "[10,11,12,13,14,15,16]"},
               {"$.Ids[::]", "[10,11,12,13,14,15,16]"},
               {"$.Ids[1:6:2]", "[11,13,15]"},
               {"$.Ids[0:7:3]", "[10,13,16]"},
               {"$.Ids[6:2:-2]", "[16,14]"},
               {"$.Ids[::-1]", "[16,15,14,13,12,11,10]"},
               {"$.Ids[::-3]", "[16,13,10]"},
               {"$.Ids[::0]", "[]"},
               {"$.Ids[-2:]", "[15,16]"},
               {"$.Ids[:-5]", "[10,11]"},
               {"$.Ids[3:3]", "[]"},
               {"$.Ids[4:2]", "[]"},
               {"$.Ids[-100:100]", "[10,11,12,13,14,15,16]"},
               {"$.Ids[100:-100:-1]", "[16,15,14,13,12,11,10]"},
               {"$.Ids[2 : 4 : 1]", "[12,13]"},
               {"$.Ids[::9007199254740991]", "[10]"},
               {"$.Ids[-9007199254740991:9007199254740991]", "[10,11,12,13,14,15,16]"},
               {"$.Ids[9007199254740991::-9007199254740991]", "[16]"},
               {"$.Flags[0:1]", "[]"},
               {"$.Name[0:1]", "[]"}});
}

// Selectors in one pair of brackets run from left to right and their results are joined, with
// nothing merged: [6, 0:2, -1] gives 16, then 10 and 11, then 16 again, since -1 is index 6 of
// seven. A missing name leaves no gap.
TEST(jsonpath, child_segments_keep_order_and_duplicates) {
    run_cases(selectors_document,
              {{"$.Ids[2,2]", "[12,12]"},
               {"$.Ids[6, 0:2, -1]", "[16,10,11,16]"},
               {"$.Ids[ 1 ,0 ]", "[11,10]"},
               {"$['Name', 'Nothing', 'Missing']", R"(["PSU",null])"},
               {"$.Flags['x', *]", "[true,true,false]"},
               {"$.Flags[?@ == false, 'x']", "[false,true]"},
               {"$ .Ids [0]", "[10]"},
               {"$\t\n\r.Ids[1]", "[11]"}});
}

TEST(jsonpath, descendant_segments) {
    // Each node's own selections come before those of its descendants; members in name order.
    const std::string document = R"({"b": [1, {"a": 2, "b": [3]}], "a": {"c": {"a": 4}}, "z": 5})";
    // For "$..a" the root's own a comes first, then the 4 inside it, and last the 2 found below b,
    // because a is visited before b although b is written first. For "$.b..[1, 0]" both selectors
    // are applied to b before its descendants: b[1], b[0], then 3 from the inner array, which has
    // no index 1.
    run_cases(document,
              {{"$..a", R"([{"c":{"a":4}},4,2])"},
               {"$..*", R"([{"c":{"a":4}},[1,{"a":2,"b":[3]}],5,{"a":4},4,1,{"a":2,"b":[3]},2,[3],3])"},
               {"$..[*]", R"([{"c":{"a":4}},[1,{"a":2,"b":[3]}],5,{"a":4},4,1,{"a":2,"b":[3]},2,[3],3])"},
               {"$..[-1]", R"([{"a":2,"b":[3]},3])"},
               {"$.b..[0, 0]", "[1,1,3,3]"},
               {"$.b..[1, 0]", R"([{"a":2,"b":[3]},1,3])"},
               {"$..['a', 'z']", R"([{"c":{"a":4}},5,4,2])"},
               {"$..b..a", "[2]"},
               {"$..[?@ == 4]", "[4]"},
               {"$..[?@.a]", R"([{"a":4},{"a":2,"b":[3]}])"},
               {"$.z..*", "[]"},
               {"$..missing", "[]"},
               {"$ ..a[?@.a]", R"([{"a":4}])"}});
}

TEST(jsonpath, descendants_of_a_document_at_the_nesting_limit) {
    // The reader's nesting limit: 1023 nodes below the root, each a copy of its subtree.
    const nlohmann::json document = parse_json_document(nested_arrays(max_nesting_depth));
    const custom_json_functions<nlohmann::json> functions;
    const auto all = jsonpath::compile("$..*", functions).evaluate(document);
    EXPECT_EQ(all.size(), max_nesting_depth - 1);
    EXPECT_EQ(compact_json(all.back()), "[]");
    // The innermost array is the one node of length 0, so a single match is expected out of the
    // whole chain.
    EXPECT_EQ(jsonpath::compile("$..[?length(@) == 0]", functions).evaluate(document).size(), 1U);
    // Three steps down are needed below the starting node. With max_nesting_depth levels, numbered
    // from 0, a start at level d works while d + 3 is at most the last level, which leaves
    // max_nesting_depth - 3 starts.
    EXPECT_EQ(jsonpath::compile("$..[0][0][0]", functions).evaluate(document).size(), max_nesting_depth - 3);
}

// The entries differ in how a member departs from the expected value: PSU2 has Healthy false, PSU3
// lacks it and has a null Watts, and psu4 holds texts where the others hold a boolean and a number
// and has no Status at all.
const std::string filters_document = R"({"Limit": 1000, "PowerSupplies": [
    {"Name": "PSU1", "Healthy": true, "Watts": 800, "Status": {"Health": "OK"}, "Tags": ["hot"]},
    {"Name": "PSU2", "Healthy": false, "Watts": 1200.5, "Status": {"Health": "Warning"}},
    {"Name": "PSU3", "Watts": null, "Status": {}},
    {"Name": "psu4", "Healthy": "yes", "Watts": "900", "Tags": []}]})";

// A bare query in a filter asks whether it selects anything, not whether the value is true, so
// PSU2 with Healthy false is kept and PSU3 with a null Watts counts as having Watts. "@" is the
// element of the innermost filter: in the row with $.Limit > @.Watts the inner "@" runs over the
// supplies, finds PSU1 with 800, and so keeps every outer element. A filter looks at direct
// children, which is why 'OK' is found from @.Status but not from the supply itself.
TEST(jsonpath, filter_existence_and_logic) {
    run_cases(filters_document,
              {{"$.PowerSupplies[?@.Healthy].Name", R"(["PSU1","PSU2","psu4"])"},
               {"$.PowerSupplies[?!@.Healthy].Name", R"(["PSU3"])"},
               {"$.PowerSupplies[?@.Watts].Name", R"(["PSU1","PSU2","PSU3","psu4"])"},
               {"$.PowerSupplies[?@.Tags[0]].Name", R"(["PSU1"])"},
               {"$.PowerSupplies[?@.Status.*].Name", R"(["PSU1","PSU2"])"},
               {"$.PowerSupplies[?@..Health].Name", R"(["PSU1","PSU2"])"},
               {"$.PowerSupplies[?$.Limit].Name", R"(["PSU1","PSU2","PSU3","psu4"])"},
               {"$.PowerSupplies[?$.Missing].Name", "[]"},
               {"$.PowerSupplies[?$.PowerSupplies[?$.Limit == @]].Name", "[]"},
               {"$.PowerSupplies[?$.PowerSupplies[?$.Limit > @.Watts]].Name", R"(["PSU1","PSU2","PSU3","psu4"])"},
               {"$.PowerSupplies[?@.Healthy == true && @.Watts < 1000].Name", R"(["PSU1"])"},
               {"$.PowerSupplies[?@.Healthy == false || @.Name == 'psu4'].Name", R"(["PSU2","psu4"])"},
               // "&&" binds tighter than "||".
               {"$.PowerSupplies[?@.Name == 'PSU1' || @.Name == 'PSU2' && @.Watts > 1000].Name", R"(["PSU1","PSU2"])"},
               {"$.PowerSupplies[?(@.Name == 'PSU1' || @.Name == 'PSU2') && @.Watts > 1000].Name", R"(["PSU2"])"},
               {"$.PowerSupplies[?!(@.Healthy == true || @.Healthy == false)].Name", R"(["PSU3","psu4"])"},
               {"$.PowerSupplies[?!(@.Healthy)].Name", R"(["PSU3"])"},
               {"$.PowerSupplies[?((@.Healthy))].Name", R"(["PSU1","PSU2","psu4"])"},
               {"$.PowerSupplies[? @.Watts>900 ].Name", R"(["PSU2"])"},
               {"$.PowerSupplies[?! @.Healthy ].Name", R"(["PSU3"])"},
               {"$.PowerSupplies[?( @.Watts>900 )&&( @.Healthy )].Name", R"(["PSU2"])"},
               {"$.PowerSupplies[?@.Tags[?@ == 'hot']].Name", R"(["PSU1"])"},
               {"$.PowerSupplies[?@[?@ == 'OK']].Name", "[]"},
               {"$.PowerSupplies[?@.Status[?@ == 'OK']].Name", R"(["PSU1"])"},
               {"$.PowerSupplies[0][?@ == true]", "[true]"},
               {"$.PowerSupplies[?@.Healthy][?@ == 'OK']", "[]"},
               {"$.PowerSupplies[?@.Healthy].Status[?@ == 'OK']", R"(["OK"])"},
               {"$.Limit[?@]", "[]"},
               {"$[?@ == 1000]", "[1000]"}});
}

// Ordering holds between two numbers or two texts; across types it is false, so the text "900" in
// psu4 is not compared with 900. "!=" is the plain negation of "==", so supplies without a Health
// differ from 'OK' as well. A missing member is not null: it equals another missing member. 'psu4'
// sorts after 'PSU3' because lower-case letters follow the capitals.
TEST(jsonpath, filter_comparisons) {
    run_cases(filters_document,
              {{"$.PowerSupplies[?@.Watts > 900].Name", R"(["PSU2"])"},
               {"$.PowerSupplies[?@.Watts <= 800].Name", R"(["PSU1"])"},
               {"$.PowerSupplies[?@.Watts == null].Name", R"(["PSU3"])"},
               {"$.PowerSupplies[?@.Watts == '900'].Name", R"(["psu4"])"},
               {"$.PowerSupplies[?@.Watts < $.Limit].Name", R"(["PSU1"])"},
               {"$.PowerSupplies[?$.Limit <= @.Watts].Name", R"(["PSU2"])"},
               {"$.PowerSupplies[?@.Status.Health == 'OK'].Name", R"(["PSU1"])"},
               {"$.PowerSupplies[?@.Status.Health != 'OK'].Name", R"(["PSU2","PSU3","psu4"])"},
               {"$.PowerSupplies[?@.Missing == $.Absent].Name", R"(["PSU1","PSU2","PSU3","psu4"])"},
               {"$.PowerSupplies[?@.Missing == null].Name", "[]"},
               {"$.PowerSupplies[?@.Name >= 'PSU2'].Name", R"(["PSU2","PSU3","psu4"])"},
               {"$.PowerSupplies[?@['Name'] < \"PSU2\"].Name", R"(["PSU1"])"},
               {"$.PowerSupplies[?@.Tags == []].Name", "error: Expected literal, query or function expression at position 27"},
               {"$.PowerSupplies[?@ == $.PowerSupplies[2]].Name", R"(["PSU3"])"},
               {"$.PowerSupplies[?@.Status == $.PowerSupplies[0].Status].Name", R"(["PSU1"])"},
               {"$.PowerSupplies[?1 == 1].Name", R"(["PSU1","PSU2","PSU3","psu4"])"},
               {"$.PowerSupplies[?'a' > 'b'].Name", "[]"}});
}

struct comparison_case {
    std::string comparison;
    bool expected;
};

// Each comparison as a filter on an array holding one object, whose members the cases name.
TEST(jsonpath, comparisons_across_types) {
    const nlohmann::json document = parse_json_document(R"([{
        "int": 1, "neg": -3, "dbl": 1.0, "half": 0.5, "zero": 0, "negzero": -0.0,
        "big": 123456789012345678901234567890, "big2": 123456789012345678901234567891,
        "negbig": -99999999999999999999, "u64": 18446744073709551615, "i64min": -9223372036854775808,
        "p53": 9007199254740993, "d53": 9007199254740992.0,
        "str": "abc", "str2": "abd", "empty": "", "e_acute": "\u00e9", "bmp_last": "\uffff",
        "emoji": "\ud83d\ude00", "t": true, "f": false, "nul": null,
        "arr": [1, "a", {"k": [2]}], "arr2": [1.0, "a", {"k": [2.0]}], "arr3": [1, "a"],
        "obj": {"a": 1, "b": [true]}, "obj2": {"b": [true], "a": 1.0}, "obj3": {"a": 1}}])");
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; converting it would make it equal
    // to 9007199254740992.0, and the rows for p53 and d53 rule that out. In the same way big,
    // rounded to a double, would equal 1.2345678901234568e29. Text order is by code point: U+FFFF
    // comes before U+1F600, while UTF-16 units would put the pair's 0xD83D first. "<=" and ">="
    // are true where "==" is, even for types without an order, as in null <= null.
    const std::vector<comparison_case> cases{
        // Numbers compare by value, whatever holds them.
        {"@.int == 1", true},
        {"@.int == @.dbl", true},
        {"@.int != @.dbl", false},
        {"@.int < @.dbl", false},
        {"@.int <= @.dbl", true},
        {"@.half < @.int", true},
        {"@.neg < @.half", true},
        {"@.zero == @.negzero", true},
        {"-0 == 0", true},
        {"@.int == 1e0", true},
        {"@.half == 5E-1", true},
        {"@.int == 100e-2", true},
        {"@.big == 123456789012345678901234567890", true},
        {"@.big < @.big2", true},
        {"@.big2 > @.big", true},
        {"@.big > @.u64", true},
        {"@.negbig < @.i64min", true},
        {"@.i64min < @.neg", true},
        {"@.u64 > @.i64min", true},
        {"@.u64 == 18446744073709551615", true},
        {"@.u64 == 18446744073709551614", false},
        {"@.u64 < 18446744073709551616", true},
        {"@.i64min == -9223372036854775808", true},
        {"@.i64min > -9223372036854775809", true},
        {"@.p53 == @.d53", false},
        {"@.p53 > @.d53", true},
        {"@.d53 == 9007199254740992", true},
        {"@.big == 1.2345678901234568e29", false},
        {"@.big > 1.2345678901234568e29", true},
        {"@.negbig < -9.9e19", true},
        {"@.negbig > -1e20", true},
        {"@.big < 1e300", true},
        {"@.int == '1'", false},
        {"@.int < '2'", false},
        // Strings by their code points.
        {"@.str == 'abc'", true},
        {"@.str < @.str2", true},
        {"@.empty < @.str", true},
        {"@.str < 'abcd'", true},
        {"@.str >= 'ab'", true},
        {"@.e_acute > 'z'", true},
        {"@.bmp_last < @.emoji", true},
        {"@.str == \"abc\"", true},
        // Booleans and null: equal or not, never ordered.
        {"@.t == true", true},
        {"@.t == 1", false},
        {"@.t < @.f", false},
        {"@.t > @.f", false},
        {"@.f <= false", true},
        {"@.nul == null", true},
        {"@.nul == @.f", false},
        {"@.nul < 1", false},
        {"null <= null", true},
        // Arrays and objects: equal member by member, never ordered.
        {"@.arr == @.arr2", true},
        {"@.arr == @.arr3", false},
        {"@.obj == @.obj2", true},
        {"@.obj == @.obj3", false},
        {"@.obj != @.arr", true},
        {"@.obj <= @.obj", true},
        {"@.obj < @.obj", false},
        {"@.arr < 1", false},
        {"@.arr >= 1", false},
        {"@.arr[2] == @.obj", false},
        {"@.arr[2].k[0] == 2", true},
        // Nothing equals only Nothing.
        {"@.missing == @.other", true},
        {"@.missing <= @.other", true},
        {"@.missing < @.other", false},
        {"@.missing == null", false},
        {"@.missing != null", true},
        {"@.missing >= 1", false},
        {"@.missing != @.other", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comparison);
        const std::string result = evaluate(document, "$[?" + c.comparison + "]");
        // An error text differs from "[]" too and would pass for a true comparison, so it is ruled
        // out first.
        ASSERT_EQ(result.find("error"), std::string::npos) << result;
        EXPECT_EQ(result != "[]", c.expected);
    }
}

// The first Name has 7 code points but 9 bytes, which tells the two ways of counting apart. The
// second Serial contains a line feed, which "." does not match. Each item has four members.
const std::string functions_document = R"({"Items": [
    {"Name": "\u00dcn\u00efcode", "Tags": ["a", "b", "c"], "Meta": {"x": 1, "y": 2}, "Serial": "SN-001"},
    {"Name": "ab", "Tags": [], "Serial": "SN-\n002", "Code": 5},
    {"Name": "", "Serial": "XX-003", "Meta": {}, "Pattern": "X+-0"}]})";

// length gives Nothing for a number, so length(@.Code) >= 0 is false, while two Nothings are
// equal. count counts nodes with their duplicates: Tags[*, 0] gives 3 + 1 = 4. count(@..*) is 9
// for the first item, from 4 members, 3 tags and 2 members of Meta. value gives the value of a
// single node and Nothing for several. A query made of one call gives an array holding its result,
// or an empty array for Nothing.
TEST(jsonpath, length_count_and_value) {
    run_cases(functions_document,
              {{"$.Items[?length(@.Name) == 7].Serial", R"(["SN-001"])"},
               {"$.Items[?length(@.Name) == 0].Serial", R"(["XX-003"])"},
               {"$.Items[?length(@.Tags) == 3].Serial", R"(["SN-001"])"},
               {"$.Items[?length(@.Meta) == 2].Serial", R"(["SN-001"])"},
               {"$.Items[?length(@.Code) >= 0].Serial", "[]"},
               {"$.Items[?length(@.Missing) == length(@.Absent)].Serial", R"(["SN-001","SN-\n002","XX-003"])"},
               {"$.Items[?length('abc') == 3].Serial", R"(["SN-001","SN-\n002","XX-003"])"},
               {"$.Items[?length(@) == 4].Serial", R"(["SN-001","SN-\n002","XX-003"])"},
               {"$.Items[?count(@.Tags[*]) == 3].Serial", R"(["SN-001"])"},
               {"$.Items[?count(@.Meta.*) == 2].Serial", R"(["SN-001"])"},
               {"$.Items[?count(@..*) > 8].Serial", R"(["SN-001"])"},
               {"$.Items[?count(@.Tags[*, 0]) == 4].Serial", R"(["SN-001"])"},
               {"$.Items[?count(@.Missing) == 0].Serial", R"(["SN-001","SN-\n002","XX-003"])"},
               {"$.Items[?count(@) == 1].Serial", R"(["SN-001","SN-\n002","XX-003"])"},
               {"$.Items[?value(@..y) == 2].Serial", R"(["SN-001"])"},
               {"$.Items[?value(@.Tags[*]) == 'a'].Serial", "[]"},
               {"$.Items[?value(@.Tags[0]) == 'a'].Serial", R"(["SN-001"])"},
               {"$.Items[?value(@.Missing) == value(@.Absent)].Serial", R"(["SN-001","SN-\n002","XX-003"])"},
               {"$.Items[?length(value(@.Meta)) == 0].Serial", R"(["XX-003"])"},
               // A whole expression may be one call.
               {"length($.Items)", "[3]"},
               {"count($.Items[*].Name)", "[3]"},
               {"value($.Items[0].Serial)", R"(["SN-001"])"},
               {"value($.Items[*].Serial)", "[]"},
               {"length($.Items[1].Code)", "[]"},
               {"match($.Items[0].Serial, 'SN.*')", "[true]"},
               {"search($.Items[0].Serial, 'x')", "[false]"},
               {"eval(length($.Items))", "[3]"}});
}

// Backslashes pass two layers of quoting: '\\\\p{Lu}' in the source is '\\p{Lu}' in the query and
// \p{Lu} in the pattern. The empty branch makes 'ab|' match the empty Name. A pattern taken from
// the item works like a literal one: X+-0 is found in XX-003 as XX-0 but does not cover the whole
// serial, so search keeps the item and match does not. A pattern that is no I-Regexp makes the
// call false, so its negation keeps all items.
TEST(jsonpath, match_and_search) {
    run_cases(functions_document,
              {{"$.Items[?match(@.Serial, 'SN-[0-9]+')].Serial", R"(["SN-001"])"},
               // "." matches neither "\n" nor "\r"; match takes the whole text.
               {"$.Items[?match(@.Serial, 'SN-.*')].Serial", R"(["SN-001"])"},
               {"$.Items[?match(@.Serial, 'SN-(.|\\n)*')].Serial", R"(["SN-001","SN-\n002"])"},
               {"$.Items[?match(@.Serial, 'SN')].Serial", "[]"},
               {"$.Items[?search(@.Serial, 'SN')].Serial", R"(["SN-001","SN-\n002"])"},
               {"$.Items[?search(@.Serial, '00')].Serial", R"(["SN-001","SN-\n002","XX-003"])"},
               {"$.Items[?search(@.Serial, '^X')].Serial", "[]"},
               {"$.Items[?search(@.Serial, '3$')].Serial", "[]"},
               {"$.Items[?match(@.Serial, 'sn-001')].Serial", "[]"},
               // Code points, not bytes.
               {"$.Items[?match(@.Name, '.{7}')].Serial", R"(["SN-001"])"},
               {"$.Items[?match(@.Name, '\\\\p{Lu}\\\\p{Ll}+')].Serial", R"(["SN-001"])"},
               {"$.Items[?match(@.Name, '[^a-z]n[\\u00ef]code')].Serial", R"(["SN-001"])"},
               {"$.Items[?match(@.Name, 'ab|')].Serial", R"(["SN-\n002","XX-003"])"},
               {"$.Items[?!match(@.Name, 'ab|')].Serial", R"(["SN-001"])"},
               // Not an I-Regexp, or no string: LogicalFalse.
               {"$.Items[?match(@.Serial, '[a-')].Serial", "[]"},
               {"$.Items[?!match(@.Serial, '\\\\d+')].Serial", R"(["SN-001","SN-\n002","XX-003"])"},
               {"$.Items[?match(@.Code, '5')].Serial", "[]"},
               {"$.Items[?match(@.Serial, 5)].Serial", "[]"},
               {"$.Items[?match(@.Missing, '.*')].Serial", "[]"},
               // The pattern may come from the document.
               {"$.Items[?search(@.Serial, @.Pattern)].Serial", R"(["XX-003"])"},
               {"$.Items[?search(@.Serial, @.Name)].Serial", R"(["XX-003"])"},
               {"$.Items[?match(@.Serial, $.Items[2].Pattern)].Serial", "[]"},
               {"$.Items[?search(@.Serial, $.Items[2].Pattern)].Serial", R"(["XX-003"])"}});
}

TEST(jsonpath, regular_expressions_take_linear_time) {
    // Patterns that backtracking engines take exponential time on.
    const nlohmann::json document = nlohmann::json::array({std::string(20000, 'a') + "!"});
    // The patterns that count 0 fail at the "!" or for want of a "b", after a run of 20,000
    // letters that they can split up in a vast number of ways; trying each way would not end in
    // reasonable time. The last pattern reaches the "!" and matches.
    run_cases(compact_json(document),
              {{"count($[?match(@, '(a|aa)*')])", "[0]"},
               {"count($[?match(@, '(a*)*b')])", "[0]"},
               {"count($[?search(@, '(a+)+b')])", "[0]"},
               {"count($[?search(@, '(a|a)*!')])", "[1]"}});
}

// An argument error points at the argument, and an error of result, arity or name at the call: in
// "$[?length(@.Tags[*]) > 1]" the call starts at 3 and the query at 10. length and eval take a
// value, count and value take nodes, and match and search give a logical result, which may stand
// alone in a filter but not in a comparison. A query used as a value or compared must be singular,
// and the blanks in @[ 'a' ] are enough to end that.
TEST(jsonpath, function_type_errors) {
    run_cases(functions_document,
              {{"$[?length(@.Tags[*]) > 1]", "error: Expected singular query at position 10"},
               {"$[?count(2) > 0]", "error: Function argument of the wrong type at position 9"},
               {"$[?count('a') == 1]", "error: Function argument of the wrong type at position 9"},
               {"$[?count((@.a)) == 1]", "error: Function argument of the wrong type at position 10"},
               {"$[?count(length(@.a)) == 1]", "error: Function argument of the wrong type at position 9"},
               {"$[?search(@.Serial, '0+') != false]", "error: Function result of the wrong type at position 3"},
               {"$[?value(@..Tags)]", "error: Function result of the wrong type at position 3"},
               {"$[?length(@)]", "error: Function result of the wrong type at position 3"},
               {"$[?!count(@.a)]", "error: Function result of the wrong type at position 4"},
               {"$[?count(@.a) && @.b]", "error: Function result of the wrong type at position 3"},
               {"$[?length(match(@.a, 'x')) == 1]", "error: Function argument of the wrong type at position 10"},
               {"$[?length(@.a == 1) == 1]", "error: Function argument of the wrong type at position 10"},
               {"$[?length(!@.a) == 1]", "error: Function argument of the wrong type at position 10"},
               {"$[?match(@.a, @.*)]", "error: Expected singular query at position 14"},
               {"$[?match(@..a, 'x')]", "error: Expected singular query at position 9"},
               {"$[?length(@.a, 1) == 1]", "error: Invalid arity at position 3"},
               {"$[?count() == 0]", "error: Invalid arity at position 3"},
               {"$[?match(@.a)]", "error: Invalid arity at position 3"},
               {"$[?nope(@.a)]", "error: Unknown function at position 3"},
               {"$[?eval(@.a == 1) == 1]", "error: Function argument of the wrong type at position 8"},
               {"eval($.Items[*])", "error: Expected singular query at position 5"},
               // A comparison takes singular queries only: one name or index per segment.
               {"$[?@.a == @.*]", "error: Expected singular query at position 10"},
               {"$[?@..a == 1]", "error: Expected singular query at position 3"},
               {"$[?@[0:1] == 1]", "error: Expected singular query at position 3"},
               {"$[?@['a','b'] == 1]", "error: Expected singular query at position 3"},
               {"$[?@[ 'a' ] == 1]", "error: Expected singular query at position 3"},
               {"$[?$[*] == 1]", "error: Expected singular query at position 3"},
               {"$.Items[?length(@.Name) == length(@.Serial) - 0]", "error: Expected , or ] at position 44"},
               // Well-typed uses.
               {"$.Items[?count(@.Tags[*]) == length(@.Tags) && match(@.Name, 'a.')].Serial", R"(["SN-\n002"])"},
               {"$.Items[?@[0] == 1 || @['Name'] == 'ab' || @.Tags[-1] == 'c'].Serial", R"(["SN-001","SN-\n002"])"}});
}

// A trailing blank is itself the error ("$.Name " at 6), while a word behind a blank is reported
// at its first letter ("$.Name extra" at 7). Integers end at 2^53 - 1 in both directions, and a
// far longer number gets the same answer, so it must not wrap around. \xed\xa0\x80 is an encoded
// surrogate, which UTF-8 forbids. "length (" with a blank is no call, so the lower-case word is
// read as a literal and fails at its first letter.
TEST(jsonpath, well_formedness_refusals) {
    run_cases(selectors_document,
              {{"", "error: Unexpected end of jsonpath input at position 0"},
               {" $", "error: Expected '$' or function expression at position 0"},
               {"$ ", "error: Syntax error at position 1"},
               {"$.Name ", "error: Syntax error at position 6"},
               {"$.Name extra", "error: Syntax error at position 7"},
               {"@.Name", "error: Expected '$' or function expression at position 0"},
               {"$. Name", "error: Expected identifier at position 2"},
               {"$.", "error: Unexpected end of jsonpath input at position 2"},
               {"$..", "error: Unexpected end of jsonpath input at position 3"},
               {"$.. Name", "error: Expected identifier at position 3"},
               {"$...Name", "error: Expected identifier at position 3"},
               {"$.1a", "error: Expected identifier at position 2"},
               {"$.a-b", "error: Syntax error at position 3"},
               {"$.$", "error: Expected identifier at position 2"},
               {"$[]", "error: Expected name, wildcard, index, slice or filter selector at position 2"},
               {"$[1,]", "error: Expected name, wildcard, index, slice or filter selector at position 4"},
               {"$[1 2]", "error: Expected , or ] at position 4"},
               {"$[01]", "error: Invalid integer at position 2"},
               {"$[-0]", "error: Invalid integer at position 2"},
               {"$[-]", "error: Invalid integer at position 2"},
               {"$[1.0]", "error: Expected , or ] at position 3"},
               {"$[0x1]", "error: Expected , or ] at position 3"},
               {"$[9007199254740992]", "error: Integer outside the range of exact values at position 2"},
               {"$[-9007199254740992]", "error: Integer outside the range of exact values at position 2"},
               {"$[1:2:9007199254740992]", "error: Integer outside the range of exact values at position 6"},
               {"$[99999999999999999999999]", "error: Integer outside the range of exact values at position 2"},
               {"$[:::]", "error: Expected , or ] at position 4"},
               {"$['a'", "error: Unexpected end of jsonpath input at position 5"},
               {"$['a]", "error: Unexpected end of jsonpath input at position 5"},
               {R"($['\x'])", "error: Invalid escape sequence at position 3"},
               {R"($["\'"])", "error: Invalid escape sequence at position 3"},
               {R"($['\"'])", "error: Invalid escape sequence at position 3"},
               {R"($['\ud800'])", "error: Invalid escape sequence at position 3"},
               {R"($['\udc00'])", "error: Invalid escape sequence at position 3"},
               {R"($['\ud800\u0041'])", "error: Invalid escape sequence at position 3"},
               {R"($['\u12'])", "error: Invalid escape sequence at position 3"},
               {R"($['\U0041'])", "error: Invalid escape sequence at position 3"},
               {"$['a\tb']", "error: Control character in string literal at position 4"},
               {"$['\x01']", "error: Control character in string literal at position 3"},
               {"$['\xff']", "error: Invalid UTF-8 at position 3"},
               {"$['\xed\xa0\x80']", "error: Invalid UTF-8 at position 3"},
               {"$.\xc3", "error: Invalid UTF-8 at position 2"},
               {"$[?@.a", "error: Unexpected end of jsonpath input at position 6"},
               {"$[?]", "error: Expected literal, query or function expression at position 3"},
               {"$[?(@.a]", "error: Expected ) at position 7"},
               {"$[?@.a ==]", "error: Expected literal, query or function expression at position 9"},
               {"$[?@.a == tru]", "error: Invalid literal at position 10"},
               {"$[?@.a == True]", "error: Expected literal, query or function expression at position 10"},
               {"$[?@.a == 01]", "error: Invalid literal at position 10"},
               {"$[?@.a == 1.]", "error: Invalid literal at position 10"},
               {"$[?@.a == 1e]", "error: Invalid literal at position 10"},
               {"$[?@.a == .5]", "error: Expected literal, query or function expression at position 10"},
               {"$[?@.a == +1]", "error: Expected literal, query or function expression at position 10"},
               {"$[?@.a == 1e400]", "error: Number out of range at position 10"},
               {"$[?@.a === 1]", "error: Expected literal, query or function expression at position 9"},
               {"$[?@.a = 1]", "error: Expected , or ] at position 7"},
               {"$[?@.a <> 1]", "error: Expected literal, query or function expression at position 8"},
               {"$[?@.a == 1 == 1]", "error: Expected , or ] at position 12"},
               {"$[?!@.a == 1]", "error: Expected , or ] at position 8"},
               {"$[?!!@.a]", "error: Expected literal, query or function expression at position 4"},
               {"$[?@.a && ]", "error: Expected literal, query or function expression at position 10"},
               {"$[?@.a | @.b]", "error: Expected , or ] at position 7"},
               {"$[?1]", "error: Expected logical expression at position 3"},
               {"$[?'a' && @.b]", "error: Expected logical expression at position 3"},
               {"$[?!null]", "error: Expected logical expression at position 4"},
               {"$[?(1)]", "error: Expected logical expression at position 4"},
               {"$[?length (@.a) == 1]", "error: Invalid literal at position 3"},
               {"$[?Length(@.a) == 1]", "error: Expected literal, query or function expression at position 3"},
               {"eval ($.Name)", "error: Syntax error at position 4"},
               {"Eval($.Name)", "error: Expected '$' or function expression at position 0"},
               {"eval(@.Name)", "error: '@' outside a filter at position 5"},
               {"eval($.Name) ", "error: Syntax error at position 12"},
               {"true", "error: Unexpected end of jsonpath input at position 4"}});
}

TEST(jsonpath, nesting_limit) {
    // Writes open levels times, inner once and close levels times: nested(2, "(", "@", ")") is
    // "((@))".
    const auto nested = [](std::size_t levels, const std::string& open, const std::string& inner,
                           const std::string& close) {
        std::string query;
        for (std::size_t i = 0; i < levels; ++i) {
            query += open;
        }
        query += inner;
        for (std::size_t i = 0; i < levels; ++i) {
            query += close;
        }
        return query;
    };
    // The document is nested deeper than the deepest accepted filter, so filters(256) finds a node
    // at each of its levels and does not run out of data.
    const std::string document = "[" + nested_arrays(300) + "]";
    const auto filters = [&](std::size_t levels) { return "$" + nested(levels, "[?@", "", "]"); };
    const auto parentheses = [&](std::size_t levels) { return "$[?" + nested(levels, "(", "@", ")") + "]"; };
    const auto calls = [&](std::size_t levels) { return nested(levels, "eval(", "1", ")"); };
    const auto negations = [&](std::size_t levels) { return "$[?" + nested(levels, "!(", "@", ")") + "]"; };
    // 256 levels are allowed and the filter itself counts as one, so parentheses inside a filter
    // reach 255. The positions follow from the lengths: in filters(257) each level takes 3
    // characters after the "$", so the last "[" stands at 1 + 256 * 3 = 769 and its "?" at 770; in
    // calls(257) the last eval begins at 256 * 5 = 1280. negations(255) selects nothing because an
    // odd number of negations turns a true test into false.
    run_cases(document, {{filters(256), "[" + nested_arrays(300) + "]"},
                         {filters(257), "error: Expression nested too deep at position 770"},
                         {parentheses(255), "[" + nested_arrays(300) + "]"},
                         {parentheses(256), "error: Expression nested too deep at position 258"},
                         {calls(256), "[1]"},
                         {calls(257), "error: Expression nested too deep at position 1280"},
                         {negations(255), "[]"},
                         {negations(256), "error: Expression nested too deep at position 514"},
                         {nested(10000, "$[?", "@", "]"), "error: Expression nested too deep at position 770"}});
}

TEST(jsonpath, long_chains_and_lists) {
    // Operands of "&&" and "||", selectors and segments are lists, not levels: none counts
    // against the nesting limit, and compiling, evaluating and freeing them takes no stack per
    // item. 60,000 operands make a query of 180 KB.
    const std::size_t n = 60000;
    // In the last row each "@.a" with the " && " behind it takes 7 characters, so after the 3 of
    // "$[?" the final 1 stands at 3 + 7 * n. The chains of [?@] and .a run out of nodes after a
    // few segments, while the list of zeros selects the same node 60,000 times.
    run_cases(R"([{"a": 1}, {"b": 2}, 3])",
              {{"$[?" + repeated("@", n, "&&") + "]", R"([{"a":1},{"b":2},3])"},
               {"$[?" + repeated("@.x", n, " || ") + " || @.a]", R"([{"a":1}])"},
               {"$[?" + repeated("@.a", n, " && ") + " && @.x]", "[]"},
               {"$[?" + repeated("@.x && @.a", n / 2, " || ") + " || @.b]", R"([{"b":2}])"},
               {"$[?" + repeated("(@.x || @.b)", n / 2, " && ") + "]", R"([{"b":2}])"},
               {"$[?!(" + repeated("@.x", n, "||") + ")]", R"([{"a":1},{"b":2},3])"},
               {"count($[" + repeated("0", n, ",") + "])", "[60000]"},
               {"$" + repeated("[?@]", n, ""), "[]"},
               {"$" + repeated(".a", n, ""), "[]"},
               {"$[?" + repeated("@.a", n, " && ") + " && 1]",
                "error: Expected logical expression at position " + std::to_string(3 + 7 * n)}});
    // Operands after the one that decides are not evaluated: eval of a text would fail.
    run_cases(R"([{"a": 1}])", {{"$[?@.a || eval('x') == 1]", R"([{"a":1}])"},
                                {"$[?@.x && eval('x') == 1]", "[]"},
                                {"$[?@.x || @.a || eval('x') == 1]", R"([{"a":1}])"},
                                {"$[?@.a && @.x && eval('x') == 1]", "[]"},
                                {"$[?@.x || eval('x') == 1]", "error: Invalid type at position 10"}});
}

TEST(jsonpath, evaluation_limit) {
    const std::string limit_error = "error: Query evaluation exceeds its step limit";
    // Nodelists that multiply at each descendant segment.
    run_cases(nested_arrays(600), {{"$..*..*..*", limit_error}, {"$..*..*", limit_error}});
    // Many copies of a large part of the document.
    std::string many_wildcards = "$[*";
    // 3001 wildcards each select the single element of wide, an array of 1000 numbers, so the
    // result would hold about three million values although the query has just one segment.
    for (int i = 0; i < 3000; ++i) {
        many_wildcards += ",*";
    }
    const nlohmann::json wide = nlohmann::json::array({nlohmann::json(std::vector<int>(1000, 7))});
    run_cases(compact_json(wide), {{many_wildcards + "]", limit_error}});
    const custom_json_functions<nlohmann::json> functions;
    // Three copies of the 1000 numbers stay within the limit, so the refusal above comes from the
    // amount and not from the repeated selectors.
    EXPECT_EQ(jsonpath::compile("$[*,*,*][*]", functions).evaluate(wide).size(), 3000U);
}

// count calls match(@.t, '<letter class><i>') || ...
std::string numbered_patterns(std::size_t count, const std::string& letter_class) {
    // For count = 2 and the class [a] the text is match(@.t, '[a]0') || match(@.t, '[a]1'). The
    // number makes each pattern differ from the others, so no two can share a compiled program.
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += (i == 0 ? "" : " || ") + ("match(@.t, '" + letter_class) + std::to_string(i) + "')";
    }
    return text;
}

// The refusal of the first of those patterns whose programs, each counted as at least 256
// instructions, come to more than 2^20 together; letter_class as the query writes it, pattern_class
// as the pattern reads.
std::string literal_patterns_refusal(const std::string& letter_class, const std::string& pattern_class) {
    // Adds up program sizes until one passes 2^20. The loop has no other end, but each round adds
    // at least 256, so it stops: if every program counted as that minimum, 4096 of them would fit
    // exactly and the one numbered 4096, counted from 0, would be refused.
    std::size_t total = 0;
    std::size_t count = 0;
    for (;; ++count) {
        const auto compiled = iregexp::pattern::compile(pattern_class + std::to_string(count));
        // The pointer is used unchecked, so pattern_class has to give valid patterns within the
        // engine's limits.
        total += std::max<std::size_t>(compiled.compiled->program_size(), 256);
        if (total > (std::size_t{1} << 20)) {
            break;
        }
    }
    // The error points at the quote that opens the pattern. That is behind "$[?", the count
    // patterns already written and " || match(@.t, "; the first pattern has no " || " before it,
    // so 4 characters are taken off and 3 + 11 = 14 remains. The lengths have to be those of the
    // query text, in which a backslash is doubled, hence letter_class here and pattern_class
    // above.
    const std::size_t position = std::string("$[?").size() + numbered_patterns(count, letter_class).size() +
                                 std::string(" || match(@.t, ").size() - (count == 0 ? 4 : 0);
    return "error: Regular expression beyond the engine's limits (the query's patterns larger than 1048576 "
           "instructions together) at position " +
           std::to_string(position);
}

// Bytes are read as they are, without conversion of line ends. A path that cannot be opened gives
// an empty string and no error here.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const nlohmann::json& mockup_resource(const std::string& resource) {
    static std::map<std::string, nlohmann::json> read;
    // try_emplace looks the key up and inserts a null value in one step; added says whether the
    // file still has to be read. References into a std::map stay valid when further entries are
    // added, so a caller may hold several of these results at once, as the budget test does.
    auto [found, added] = read.try_emplace(resource);
    if (added) {
        found->second =
            parse_json_document(read_file(std::filesystem::path(MODULE_MOCKUP_DIR) / resource / "index.json"));
    }
    return found->second;
}

// A whole tree as one document: each resource under its path.
nlohmann::json merged_tree(const std::filesystem::path& tree) {
    // The key is the path relative to the tree. The object sorts its members by name, so the order
    // in which the directory is walked does not change the document.
    nlohmann::json merged = nlohmann::json::object();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
        if (entry.path().extension() == ".json") {
            merged[std::filesystem::relative(entry.path(), tree).string()] =
                parse_json_document(read_file(entry.path()));
        }
    }
    return merged;
}

const nlohmann::json& mockup_tree(const std::string& tree) {
    // Kept apart from the map of single resources, because the same path would mean a whole tree
    // here and a single index.json there.
    static std::map<std::string, nlohmann::json> read;
    auto [found, added] = read.try_emplace(tree);
    if (added) {
        found->second = merged_tree(std::filesystem::path(MODULE_MOCKUP_DIR) / tree);
    }
    return found->second;
}

// The oracle for "$..[?search(@, pattern)]" and "$..[?match(@, pattern)]": RE2 itself, with the
// pattern as it stands (one that means the same in both syntaxes), on the strings below the root,
// in the order the query selects them: each node's own children before their descendants.
nlohmann::json strings_matching(const nlohmann::json& document, const std::string& pattern, bool whole) {
    // The engine gets the pattern untranslated, so a mistake in the translation to RE2 syntax
    // cannot hide by appearing on both sides of a comparison.
    const re2::RE2 engine(pattern);
    nlohmann::json found = nlohmann::json::array();
    // A stack of pointers into the document replaces recursion; the document must not change while
    // they are held.
    std::vector<const nlohmann::json*> pending{&document};
    while (!pending.empty()) {
        const nlohmann::json* node = pending.back();
        pending.pop_back();
        // Texts and numbers have no children to look at. A text is tested below as the child of
        // its parent, so the root itself is not tested, just as "$.." selects children.
        if (!node->is_structured()) {
            continue;
        }
        std::vector<const nlohmann::json*> children;
        for (const auto& child : *node) {
            children.push_back(&child);
            // get_ptr gives null for a child that is no string, and the check against nullptr then
            // keeps it from the engine.
            if (const auto* text = child.get_ptr<const std::string*>();
                text != nullptr &&
                (whole ? re2::RE2::FullMatch(*text, engine) : re2::RE2::PartialMatch(*text, engine))) {
                found.push_back(child);
            }
        }
        // The children go on the stack in reverse, so the first one is on top. For a root with
        // children A and B, A and all its descendants are handled before B.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return found;
}

// The pattern as a string literal of a query.
std::string quoted(const std::string& pattern) {
    // The pattern \. becomes '\\.' and an apostrophe gets a backslash before it. Other characters
    // are copied as they are, so the pattern must not contain control characters, which a query
    // literal refuses.
    std::string literal = "'";
    for (const char c : pattern) {
        if (c == '\\' || c == '\'') {
            literal += '\\';
        }
        literal += c;
    }
    return literal + "'";
}

std::string matches_of(const nlohmann::json& document, const std::string& pattern) {
    return std::to_string(strings_matching(document, pattern, false).size()) + " matches";
}

using test_peers::thread_cpu_seconds;

struct budget_case {
    std::string name;
    // Held by reference: the document has to outlive the table, which the locals of the test and
    // the static maps do.
    const nlohmann::json& document;
    std::string query;
    std::string expected;  // the error, or the number of matches and " matches"
};

// Refused before the work it would not pay for (the memory of a copy, the run of a pattern), or
// answered within the budget. Each case prints the work it was charged, against the document's
// limits, and the CPU time of compiling and evaluating it, which stays well under the bound of
// its build: the slowest case takes 0.3 s optimised (8,000 literal patterns) and 1 s unoptimised
// or under the sanitizers (60,000 operands on 40,000 nodes).
void run_budget_cases(const std::vector<budget_case>& cases) {
#if defined(NDEBUG) && defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
    // The bound for an optimised build without the address sanitizer; the other builds get six
    // times as much.
    const double most_seconds = 5;
#else
    const double most_seconds = 30;
#endif
    std::printf("%-48s %10s %10s %12s %12s %9s\n", "case", "steps", "limit", "pattern", "limit", "CPU");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Handed to evaluate alone, so a query refused while compiling leaves it as constructed.
        jsonpath::evaluation_work work;
        std::string got;
        // The clock covers compiling as well, since literal patterns are compiled there and their
        // cost would otherwise be left out.
        const double start = thread_cpu_seconds();
        try {
            const custom_json_functions<nlohmann::json> functions;
            const auto query = jsonpath::compile(c.query, functions);
            got = std::to_string(query.evaluate(c.document, &work).size()) + " matches";
        } catch (const jsonpath::jsonpath_error& error) {
            got = std::string("error: ") + error.what();
        }
        const double took = thread_cpu_seconds() - start;
        std::printf("%-48s %10zu %10zu %12zu %12zu %6.1f ms  %s\n", c.name.c_str(), work.steps, work.step_limit,
                    work.pattern_steps, work.pattern_step_limit, took * 1e3, got.c_str());
        EXPECT_EQ(got, c.expected);
        EXPECT_LT(took, most_seconds);
        // Checked for refused queries too: the charge may reach the limit but not pass it.
        EXPECT_LE(work.steps, work.step_limit);
        EXPECT_LE(work.pattern_steps, work.pattern_step_limit);
    }
}

// Each word is accepted with a capital or a small first letter. matches_of hands this text to RE2
// as it stands, so it may use just the syntax that means the same there and in an I-Regexp.
const std::string five_words = "[Ee]rror|[Ww]arning|[Cc]ritical|[Ff]ailed|[Dd]egraded";

TEST(jsonpath, evaluation_limit_counts_text_operands_and_patterns) {
    const std::string limit_error = "error: Query evaluation exceeds its step limit";
    // A document of two nodes, one of them a text of 2^20 bytes: the cost of copying, comparing or
    // searching it lies in the length of the text and not in the number of nodes.
    const nlohmann::json one_mib_text = nlohmann::json::array({std::string(std::size_t{1} << 20, 'a')});
    // 20,000 objects with one member each make 40,000 nodes below the root.
    const nlohmann::json many_objects = nlohmann::json(std::vector<nlohmann::json>(20000, {{"a", 1}}));
    // A pattern of its own in each element, each compiled during the evaluation, and found.
    const auto own_patterns = [](int count) {
        nlohmann::json elements = nlohmann::json::array();
        for (int i = 0; i < count; ++i) {
            // Element 3 is {"t": "x3", "p": "\p{L}3"}: its text is a letter and its own number, so
            // its pattern finds it. As the patterns all differ, a compiled one is of no use for
            // another element.
            elements.push_back({{"t", "x" + std::to_string(i)}, {"p", "\\p{L}" + std::to_string(i)}});
        }
        return elements;
    };
    const nlohmann::json many_patterns = own_patterns(2000);
    const nlohmann::json few_patterns = own_patterns(50);
    const nlohmann::json beyond_pattern = nlohmann::json::array({{{"t", "aa"}, {"p", "a{1001}"}}});
    const std::size_t n = 60000;
    const auto& log = mockup_resource("hpe-cray/DL325/Systems/1/LogServices/IML/Entries");
    const auto& smaller_log = mockup_resource("hpe-cray/DL325/Systems/1/LogServices/SL/Entries");
    const auto& whole_tree = mockup_tree("hpe-cray/DL325");
    const auto& smaller_tree = mockup_tree("dmtf/public-rackmount1");
    const auto search_all = [](const std::string& pattern) {
        return "$..[?search(@, " + quoted(pattern) + ")]";
    };
    // Random "a" and "b": texts on which RE2's DFA meets a new state at almost every byte. On texts
    // of 1 KiB it builds them anew for each, the dearest pattern steps (a.{20}c) and bytes
    // (a.{100}c) within the allowance.
    std::minstd_rand random(7);
    // The generator is captured by reference and runs on from call to call, so the texts differ
    // from each other, while the fixed seed repeats them on every run. The order of the calls is
    // part of that: moving one changes the texts after it.
    const auto random_text = [&random](std::size_t size) {
        std::string text(size, 'a');
        std::generate(text.begin(), text.end(), [&random] { return (random() & 1) != 0 ? 'a' : 'b'; });
        return text;
    };
    const nlohmann::json random_mib = nlohmann::json::array({random_text(std::size_t{1} << 20)});
    nlohmann::json random_kibs = nlohmann::json::array();
    for (int i = 0; i < 64; ++i) {
        random_kibs.push_back(random_text(1024));
    }
    // A pattern is charged its size for each byte it runs on: .{1000}b has 1001 positions, so 1
    // MiB comes to 1001 * 1,048,576, more than 10^9 steps, and is refused, while abc costs 3 per
    // byte and passes once but not 200 times. The patterns with {90} and {20}, and those with
    // {200} and {100}, lie on either side of the limit in the same way. "1 matches" is as
    // intended, since the word is added to any number.
    run_budget_cases({
        {"1,000 copies of a text of 1 MiB", one_mib_text, "$[" + repeated("0", 1000, ",") + "]", limit_error},
        {"search of .{1000}b in 1 MiB", one_mib_text, "$[?search(@, '.{1000}b')]", limit_error},
        {"match of .{1000}b on 1 MiB", one_mib_text, "$[?match(@, '.{1000}b')]", limit_error},
        {"60,000 lengths of 1 MiB", one_mib_text, "$[?" + repeated("length(@) > 0", n, " && ") + "]", limit_error},
        {"60,000 comparisons of 1 MiB", one_mib_text, "$[?" + repeated("@ == @", n, " && ") + "]", limit_error},
        {"60,000 operands on 40,000 nodes", many_objects, "$[?" + repeated("@.x", n, " || ") + "]", limit_error},
        {"a union of 60,000 names on 40,000 nodes", many_objects, "$[*][" + repeated("'x'", n, ",") + "]", limit_error},
        {"2,000 patterns from the document", many_patterns, "$[?search(@.t, @.p)]", limit_error},
        {"200 searches of abc in 1 MiB", one_mib_text, "$[?" + repeated("search(@, 'abc')", 200, " || ") + "]",
         limit_error},
        {"(a|b)*a(a|b){90}c in 1 MiB of a and b", random_mib, "$[?search(@, '(a|b)*a(a|b){90}c')]", limit_error},
        {"a.{200}c in 64 KiB of a and b, by the KiB", random_kibs, "$[?search(@, 'a.{200}c')]", limit_error},
        // Within the budget.
        {"4 copies of a text of 1 MiB", one_mib_text, "$[0,0,0,0]", "4 matches"},
        {"search of abc in 1 MiB", one_mib_text, "$[?search(@, 'abc')]", "0 matches"},
        {"500 comparisons of 1 MiB", one_mib_text, "$[?" + repeated("@ == @", 500, " && ") + "]", "1 matches"},
        {"search of \\p{L} in 1 MiB", one_mib_text, "$[?search(@, '\\\\p{L}')]", "1 matches"},
        {"60,000 missing members in a row", many_objects, "$[?@" + repeated(".x", n, "") + "]", "0 matches"},
        {"50 patterns from the document", few_patterns, "$[?search(@.t, @.p)]", "50 matches"},
        {"(a|b)*a(a|b){20}c in 1 MiB of a and b", random_mib, "$[?search(@, '(a|b)*a(a|b){20}c')]", "0 matches"},
        {"a.{20}c in 64 KiB of a and b, by the KiB", random_kibs, "$[?search(@, 'a.{20}c')]", "0 matches"},
        {"a.{100}c in 64 KiB of a and b, by the KiB", random_kibs, "$[?search(@, 'a.{100}c')]", "0 matches"},
        {"Critical|Warning in a log of 226 KB", log, search_all("Critical|Warning"),
         matches_of(log, "Critical|Warning")},
        {"five words in a log of 226 KB", log, search_all(five_words), matches_of(log, five_words)},
        {"five words in a log of 131 KB", smaller_log, search_all(five_words), matches_of(smaller_log, five_words)},
        {"five words in a tree of 3.8 MB as one document", whole_tree, search_all(five_words),
         matches_of(whole_tree, five_words)},
        {"five words in a tree of 1.4 MB as one document", smaller_tree, search_all(five_words),
         matches_of(smaller_tree, five_words)},
        // A valid pattern the engine cannot run fails the call, or the query when it is literal.
        {"a pattern beyond the engine from the document", beyond_pattern, "$[?match(@.t, @.p)]",
         "error: Regular expression beyond the engine's limits (a repetition count above 1000) at position 3"},
        {"a literal pattern beyond the engine", one_mib_text, "$[?match(@, 'a{1001}')]",
         "error: Regular expression beyond the engine's limits (a repetition count above 1000) at position 12"},
        // Literal patterns are compiled with the query: their programs together are bounded.
        {"8,000 literal patterns", few_patterns, "$[?" + numbered_patterns(8000, "\\\\p{L}") + "]",
         literal_patterns_refusal("\\\\p{L}", "\\p{L}")},
        {"60,000 literal patterns of one digit", few_patterns, "$[?" + numbered_patterns(n, "") + "]",
         literal_patterns_refusal("", "")},
        {"500 literal patterns", few_patterns, "$[?" + numbered_patterns(500, "\\\\p{L}") + "]", "50 matches"},
    });
}

// Patterns of about a hundred positions, each meaning the same to RE2 as it stands.
const std::vector<std::string> hundred_positions{
    "[Ee]rror|[Ww]arning|[Cc]ritical|[Ff]ail(ed|ure)?|[Dd]egraded|[Aa]bsent|[Dd]isabled|[Uu]navailable|"
    "[Oo]ffline|[Mm]issing|[Tt]imeout|[Ll]ost|[Ee]nabled|OK",
    "[A-Z][a-z]{2,98}",
    "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}|[0-9]+\\.[0-9]+\\.[0-9]+|/redfish/v1/[A-Za-z]+"
    "/[0-9A-Za-z]+|[Ss]erial[Nn]umber [0-9A-Z]{12,40}"};

// Every resource of the real trees, and each whole tree as one document, with each of those
// patterns searched and matched on every string: answered, with the nodes RE2 finds itself, and
// well within the pattern steps of the document.
TEST(jsonpath, patterns_of_a_hundred_positions_on_every_real_resource) {
    for (const auto& pattern : hundred_positions) {
        const auto compiled = iregexp::pattern::compile(pattern);
        ASSERT_TRUE(compiled.compiled) << pattern;
        // Confirms the size that the test's name claims: a shorter pattern would still pass the
        // comparison with RE2 but put far less load on the budget.
        EXPECT_GE(compiled.compiled->size(), 90U) << pattern;
    }
    std::vector<std::filesystem::path> sources;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(MODULE_MOCKUP_DIR)) {
        if (entry.path().extension() == ".json") {
            sources.push_back(entry.path());
        }
    }
    // Directories two levels down that hold an index.json of their own are taken as roots of
    // trees. They join the list as directories, beside the files found above, so a resource in a
    // tree is queried alone and again as part of the merged document.
    for (const auto& maker : std::filesystem::directory_iterator(MODULE_MOCKUP_DIR)) {
        if (!maker.is_directory()) {
            continue;
        }
        for (const auto& tree : std::filesystem::directory_iterator(maker)) {
            if (std::filesystem::exists(tree.path() / "index.json")) {
                sources.push_back(tree.path());
            }
        }
    }
    const custom_json_functions<nlohmann::json> functions;
    double largest_share = 0;
    std::string largest;
    std::size_t answered = 0;
    for (const auto& source : sources) {
        const nlohmann::json document =
            std::filesystem::is_directory(source) ? merged_tree(source) : parse_json_document(read_file(source));
        for (const auto& pattern : hundred_positions) {
            // Search goes first, then match. whole picks both the query's function and the RE2
            // call in strings_matching, so the two sides stay in step.
            for (const bool whole : {false, true}) {
                const std::string query =
                    std::string(whole ? "$..[?match(@, " : "$..[?search(@, ") + quoted(pattern) + ")]";
                SCOPED_TRACE(source.string() + ": " + query);
                jsonpath::evaluation_work work;
                std::string got;
                try {
                    got = compact_json(jsonpath::compile(query, functions).evaluate(document, &work));
                } catch (const jsonpath::jsonpath_error& error) {
                    // An error text equals no JSON array, so the comparison below reports a
                    // refused query as a failure and shows its message.
                    got = error.what();
                }
                // Compares the order of the nodes as well as the nodes, which works because
                // strings_matching walks the document in the order of the query.
                EXPECT_EQ(got, compact_json(strings_matching(document, pattern, whole)));
                const double share =
                    static_cast<double>(work.pattern_steps) / static_cast<double>(work.pattern_step_limit);
                if (share > largest_share) {
                    largest_share = share;
                    largest = source.string() + ", " + query.substr(0, 40);
                }
                ++answered;
            }
        }
    }
    std::printf("%zu queries over %zu documents; the largest share of the pattern steps: %.1f %% (%s)\n", answered,
                sources.size(), 100 * largest_share, largest.c_str());
    // Without this, a mockup directory that is empty or hardly filled would let the test pass with
    // next to nothing compared.
    EXPECT_GT(sources.size(), 1000U);
    // Patterns of some 150 positions would still be answered everywhere.
    EXPECT_LT(largest_share, 0.75);
}

TEST(jsonpath, evaluation_limit_grows_with_the_document) {
    // Four copies of 300,000 elements take far more than the smallest limit, but less than the
    // share per node of the document.
    const nlohmann::json document = nlohmann::json(std::vector<int>(300000, 1));
    const custom_json_functions<nlohmann::json> functions;
    EXPECT_EQ(jsonpath::compile("$[*,*,*,*]", functions).evaluate(document).size(), 1200000U);
    // The filter compares a number once per element, a second kind of work that has to fit within
    // the limit as well.
    EXPECT_EQ(jsonpath::compile("$[?@ == 1]", functions).evaluate(document).size(), 300000U);
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::libjsonparser
