/*
 * Runs one table of texts and byte limits through both the copying and the in-place cut, so the
 * two must agree, then checks the default limit and a mark given by the caller.
 */
#include <libstringutils/text_cut.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules;

TEST(cut_text, keeps_short_texts_and_cuts_long_ones_before_a_split_sequence) {
    struct cut_case {
        std::string name, text;
        std::size_t max_bytes;
        std::string expected;
    };
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    // The limit counts bytes of text and the mark comes on top. With limit 6, "ab" and two euro
    // signs would end one byte into the second sign (bytes 5 to 7), so the cut falls back to 5.
    const std::vector<cut_case> cases{
        {"empty", "", 4, ""},
        {"shorter", "abc", 4, "abc"},
        {"exactly the limit", "abcd", 4, "abcd"},
        {"one byte more", "abcde", 4, "abcd... (cut)"},
        {"a sequence ends at the limit", "ab" + euro + "x", 5, "ab" + euro + "... (cut)"},
        {"a sequence straddles the limit", "abc" + euro, 4, "abc... (cut)"},
        {"the limit one byte into a sequence", "ab" + euro + euro, 6, "ab" + euro + "... (cut)"},
        {"only continuation bytes before the limit", "\x80\x80\x80\x80", 2, "... (cut)"},
        {"no room at all", "abc", 0, "... (cut)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(libstringutils::cut_text(c.text, c.max_bytes), c.expected);
        auto in_place = c.text;
        // True only when something was cut: "abcd" with limit 4 must give false.
        EXPECT_EQ(libstringutils::cut_in_place(in_place, c.max_bytes), c.text != c.expected);
        EXPECT_EQ(in_place, c.expected);
    }
}

TEST(cut_text, quotes_at_most_a_few_kib_by_default) {
    const std::string path(10'000'000, 'x');
    const auto cut = libstringutils::cut_text(path);
    EXPECT_EQ(cut, std::string(libstringutils::MAX_QUOTED_TEXT_BYTES, 'x') + "... (cut)");
    EXPECT_EQ(libstringutils::cut_text(path, 3, "..."), "xxx...");
}

}  // namespace
