/*
 * Checks the helpers that split a text at delimiter characters, join pieces with a separator and
 * compare a value with a list of candidates. Splitting keeps empty pieces and can be limited in
 * its number of cuts. The comparison is exact and goes from left to right, ending at the first
 * match.
 */
#include <libstringutils/string_utils.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules;

constexpr unsigned no_limit = std::numeric_limits<unsigned>::max();

TEST(split_string, cuts_at_delimiters) {
    struct split_case {
        std::string name, text;
        std::vector<char> delimiters;
        unsigned max_splits;
        std::vector<std::string> expected;
    };
    // The limit counts cuts, not pieces: "a/b/c" with a limit of 1 gives "a" and "b/c", and with 0
    // it stays whole. An empty text gives no pieces at all, whereas a single delimiter gives two
    // empty ones.
    const std::vector<split_case> cases{
        {"empty piece inside", "a,b,,c", {','}, no_limit, {"a", "b", "", "c"}},
        {"trailing delimiter", "a,b,", {','}, no_limit, {"a", "b", ""}},
        {"leading delimiter", ",a", {','}, no_limit, {"", "a"}},
        {"only a delimiter", ",", {','}, no_limit, {"", ""}},
        {"empty text", "", {','}, no_limit, {}},
        {"empty text without cuts", "", {','}, 0, {}},
        {"no delimiter", "abc", {','}, no_limit, {"abc"}},
        {"one cut", "a/b/c", {'/'}, 1, {"a", "b/c"}},
        {"no cuts", "a/b/c", {'/'}, 0, {"a/b/c"}},
        {"limit above count", "a/b", {'/'}, 5, {"a", "b"}},
        {"tab or comma", "a\tb,c", {'\t', ','}, no_limit, {"a", "b", "c"}},
        {"path", "/redfish/v1/Systems/1", {'/'}, no_limit, {"", "redfish", "v1", "Systems", "1"}},
        {"no delimiters at all", "a,b", {}, no_limit, {"a,b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(libstringutils::split_string(c.text, c.delimiters, c.max_splits), c.expected);
        // Cases with one delimiter also go through the overload that takes a single character,
        // which must give the same pieces.
        if (c.delimiters.size() == 1) {
            EXPECT_EQ(libstringutils::split_string(c.text, c.delimiters.front(), c.max_splits), c.expected);
        }
    }
}

TEST(join_string, puts_the_separator_between_neighbours) {
    struct join_case {
        std::string name;
        std::vector<std::string> elements;
        std::string separator, expected;
    };
    // An empty element still gets its separator, so an empty first element followed by "b" gives a
    // blank and "b".
    const std::vector<join_case> cases{
        {"no elements", {}, " ", ""},
        {"one element", {"x"}, " ", "x"},
        {"three elements", {"a", "b", "c"}, " ", "a b c"},
        {"empty first element", {"", "b"}, " ", " b"},
        {"empty separator", {"a", "b"}, "", "ab"},
        {"long separator", {"a", "b"}, ", ", "a, b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(libstringutils::join_string(c.elements.cbegin(), c.elements.cend(), c.separator), c.expected);
    }
}

TEST(is_one_of, compares_exactly) {
    const std::string enabled = "Enabled";
    EXPECT_TRUE(libstringutils::is_one_of(enabled, "Disabled", "Enabled", "StandbyOffline"));
    EXPECT_TRUE(libstringutils::is_one_of(enabled, "Enabled"));
    // Upper and lower case count as different.
    EXPECT_FALSE(libstringutils::is_one_of(std::string("enabled"), "Disabled", "Enabled"));
    EXPECT_FALSE(libstringutils::is_one_of(std::string(), "Disabled", "Enabled"));
    EXPECT_TRUE(libstringutils::is_one_of(std::string(), "Disabled", ""));
}

TEST(is_one_of, stops_at_the_first_match) {
    // Stands in for a string and counts its comparisons through a pointer, so that the count
    // reaches the test even if the object is copied on the way.
    struct counting {
        int* comparisons;
        std::string text;
        bool operator==(const char* other) const {
            ++*comparisons;
            return text == other;
        }
    };
    int comparisons = 0;
    EXPECT_TRUE(libstringutils::is_one_of(counting{&comparisons, "b"}, "a", "b", "c", "d"));
    // "a" fails and "b" matches, so "c" and "d" must not be looked at.
    EXPECT_EQ(comparisons, 2);
}

}  // namespace
