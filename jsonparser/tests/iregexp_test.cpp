/*
 * Checks how I-Regexp patterns are judged, matched and translated for RE2. Most tests hand a table
 * of pattern, text and expected word to run_cases; outcome compiles the pattern and sums up the
 * result in one word, so that syntax errors, engine limits and match results are compared alike.
 * Two tests leave this path and ask for a compiled pattern's size and for its RE2 spelling. The
 * cases share no state, so their order does not matter.
 */
#include "../src/iregexp.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::libjsonparser::iregexp {
namespace {

struct pattern_case {
    std::string pattern;
    std::string text;
    // "whole": the pattern matches all of the text; "part": only some substring; "none": no
    // substring; "refused": the pattern is no I-Regexp; "beyond: " and the reason: a valid
    // I-Regexp beyond the engine's limits.
    std::string expected;
};

// A reason in beyond_limits is reported before compiled is looked at, so a valid pattern that is
// too large cannot come out as "refused". Past both checks compiled may be dereferenced.
std::string outcome(const pattern_case& c) {
    const auto [compiled, beyond_limits] = pattern::compile(c.pattern);
    if (!beyond_limits.empty()) {
        return "beyond: " + beyond_limits;
    }
    if (!compiled) {
        return "refused";
    }
    if (compiled->matches(c.text)) {
        // A text that matches as a whole must also be found by the search, as it is a substring of
        // itself. No table expects "whole but not found", so a disagreement between the two calls
        // fails the case.
        return compiled->found_in(c.text) ? "whole" : "whole but not found";
    }
    return compiled->found_in(c.text) ? "part" : "none";
}

void run_cases(const std::vector<pattern_case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE("pattern '" + c.pattern + "' on '" + c.text + "'");
        EXPECT_EQ(outcome(c), c.expected);
    }
}

// The doubled backslashes are C++ escapes: the row written "\\." holds the two-character pattern
// \. and matches a literal dot. "." stands for one code point, not one byte, so "..." covers an
// emoji, an accented letter and an x, which take 4 + 2 + 1 bytes. The strings with a NUL are built
// with a length of 3, because they would otherwise end at the NUL.
TEST(iregexp, characters_and_escapes) {
    run_cases({
        {"abc", "abc", "whole"},
        {"b", "abc", "part"},
        {"x", "abc", "none"},
        // "^" and "$" are plain characters, not anchors.
        {"^a$", "^a$", "whole"},
        {"^a", "a", "none"},
        {"a$", "xa$y", "part"},
        {"a.c", "abc", "whole"},
        {"a.c", "a\u00e9c", "whole"},
        {"a.c", "a\nc", "none"},
        {"a.c", "a\rc", "none"},
        {"a.c", "a\tc", "whole"},
        {"...", "\U0001F600\u00e9x", "whole"},
        {"\\.", ".", "whole"},
        {"\\.", "a", "none"},
        {"\\n\\r\\t", "\n\r\t", "whole"},
        {"\\\\", "\\", "whole"},
        {"\\(\\)\\*\\+\\?\\[\\]\\{\\}\\|\\-\\^", "()*+?[]{}|-^", "whole"},
        {"#!,/:;<=>@_`~\"'&%", "#!,/:;<=>@_`~\"'&%", "whole"},
        {std::string("a\0b", 3), std::string("a\0b", 3), "whole"},
        {"\\d", "1", "refused"},
        {"\\w", "a", "refused"},
        {"\\s", " ", "refused"},
        {"\\b", "a", "refused"},
        {"\\x41", "A", "refused"},
        {"\\", "", "refused"},
        {"]", "]", "refused"},
        {"}", "}", "refused"},
        {"{", "{", "refused"},
        {"a\xff", "a", "refused"},
    });
}

// A quantifier may not follow another one, so both "**" and the lazy "+?" are refused. Counts are
// read as numbers: {002} equals {2}. "a{2}" on "aaa" gives "part" because two of the three letters
// match while the whole text does not. An empty branch is valid, which is why "ab|" takes the
// empty text.
TEST(iregexp, groups_branches_and_quantifiers) {
    run_cases({
        {"a|bc", "bc", "whole"},
        {"a|bc", "abc", "part"},
        {"ab|", "", "whole"},
        {"()", "", "whole"},
        {"(ab)+", "abab", "whole"},
        {"(a|b)*c", "abbac", "whole"},
        {"a?b", "b", "whole"},
        {"a{2}", "aa", "whole"},
        {"a{2}", "aaa", "part"},
        {"a{2,}", "aaaa", "whole"},
        {"a{1,2}", "aaa", "part"},
        {"a{0}b", "b", "whole"},
        {"a{002}", "aa", "whole"},
        {"(a){1000}", std::string(1000, 'a'), "whole"},
        {"a{2,1}", "a", "refused"},
        {"a**", "a", "refused"},
        {"a+?", "a", "refused"},
        {"*a", "a", "refused"},
        {"|*", "", "refused"},
        {"(*a)", "a", "refused"},
        {"a{,2}", "a", "refused"},
        {"a{1,2,3}", "a", "refused"},
        {"a{x}", "a", "refused"},
        {"a{1", "a", "refused"},
        {"(a", "a", "refused"},
        {"a)", "a", "refused"},
        {"(?:a)", "a", "refused"},
        {std::string(256, '(') + std::string(256, ')'), "", "whole"},
    });
}

TEST(iregexp, valid_patterns_beyond_the_engine_are_told_apart) {
    // RE2 would refuse each of these valid patterns: never a silent "none". A text that is no
    // I-Regexp stays "refused" wherever it exceeds a limit too.
    const std::string thousand_dots = "(" + std::string(1000, '.') + ")";
    // Nested counts multiply: (a{10}){100} is 1000 and passes, (a{10}){101} is 1010 and
    // ((a{2}){20}){30} is 1200, though none of their counts alone is too high. The last rows
    // combine an exceeded limit with a syntax error, as in "a{1001}(": the rest of the pattern has
    // to be read before a limit may be reported.
    run_cases({
        {"a{1001}", std::string(1001, 'a'), "beyond: a repetition count above 1000"},
        {"a{0,1001}", "a", "beyond: a repetition count above 1000"},
        {"a{1001,}", "a", "beyond: a repetition count above 1000"},
        {"a{99999999999999999999999}", "a", "beyond: a repetition count above 1000"},
        {"a{1000}", std::string(1000, 'a'), "whole"},
        {"a{0001000}", std::string(1000, 'a'), "whole"},
        {"(a{10}){100}", std::string(1000, 'a'), "whole"},
        {"(a{10}){101}", "a", "beyond: nested repetition counts whose product is above 1000"},
        {"((a{2}){20}){30}", "a", "beyond: nested repetition counts whose product is above 1000"},
        {std::string(257, '(') + std::string(257, ')'), "", "beyond: groups nested deeper than 256"},
        {"[\\p{L}\\p{N}]{100}", "a", "beyond: a program larger than 1 MiB"},
        {thousand_dots + "{40}", "a", "beyond: a program larger than 1 MiB"},
        {"a{1001}(", "a", "refused"},
        {"a{1001}{2}", "a", "refused"},
        {std::string(257, '(') + "a", "a", "refused"},
        {"a{1001,1000}", "a", "refused"},
    });
}

TEST(iregexp, size_counts_positions_with_repetitions_written_out) {
    // What a run is charged per byte of its text.
    const std::vector<std::pair<std::string, std::size_t>> cases{
        {"", 1},
        {"a", 1},
        {"abc", 3},
        {"a|bc", 3},
        {"(ab)*c", 3},
        {"a+b?", 2},
        {".{1000}b", 1001},
        {"a{2,5}", 5},
        {"a{3,}", 4},
        {"a{0}", 1},
        {"(ab){3}", 6},
        {"((a){10}){10}", 100},
        {"[a-z\\p{L}]{4}", 4},
        {"\\p{Lu}\\P{L}", 2},
    };
    // An open upper bound counts one further copy: a{3,} is 3 + 1 = 4, while a{2,5} counts its
    // upper bound, 5. A class is one position whatever it lists, nesting multiplies (10 * 10 =
    // 100), and the smallest result is 1, as "" and a{0} show.
    for (const auto& [text, size] : cases) {
        SCOPED_TRACE("pattern '" + text + "'");
        const auto compiled = pattern::compile(text).compiled;
        ASSERT_NE(compiled, nullptr);
        EXPECT_EQ(compiled->size(), size);
    }
}

// A hyphen is plain at the start or the end of the brackets, so [--] is accepted and [---] is not;
// a range cannot be continued either, as in [a-b-c]. "^" negates in first place and is a plain
// character later on, as in [a^].
TEST(iregexp, bracket_expressions) {
    run_cases({
        {"[abc]+", "cab", "whole"},
        {"[^abc]", "d", "whole"},
        {"[^abc]", "a", "none"},
        {"[a-c]+", "abc", "whole"},
        {"[a-c]", "d", "none"},
        {"[-a]+", "a-", "whole"},
        {"[a-]+", "a-", "whole"},
        {"[--]", "-", "whole"},
        {"[^-]", "-", "none"},
        {"[.]", "x", "none"},
        {"[.]", ".", "whole"},
        {"[\\]\\-\\\\]+", "]-\\", "whole"},
        {"[\\n]", "\n", "whole"},
        {"[\\^]", "^", "whole"},
        {"[a^]+", "^a", "whole"},
        {"[\u00e0-\u00ff]", "\u00e9", "whole"},
        {"[\U0001F600-\U0001F64F]", "\U0001F610", "whole"},
        {"[z-a]", "a", "refused"},
        {"[]", "", "refused"},
        {"[^]", "", "refused"},
        {"[a-b-c]", "a", "refused"},
        {"[---]", "-", "refused"},
        {"[a[]", "a", "refused"},
        {"[a", "a", "refused"},
        {"[\\d]", "1", "refused"},
        {"[a-\\p{L}]", "a", "refused"},
    });
}

// \P{X} and [^...] are separate negations that cancel out: [^\P{Nd}] matches "5". Unassigned code
// points belong to \p{C} here, next to control and private-use characters, so Cn and C are tried
// plain, negated and inside brackets.
TEST(iregexp, unicode_categories) {
    // U+0378 is unassigned; U+0001 is a control character (Cc); U+E000 is private use (Co).
    run_cases({
        {"\\p{L}+", "\u00dcn\u00efcode", "whole"},
        {"\\p{Lu}\\p{Ll}+", "\u00dcn\u00efcode", "whole"},
        {"\\P{L}", "1", "whole"},
        {"\\P{L}", "a", "none"},
        {"\\p{Nd}+", "123", "whole"},
        {"[\\p{Nd}x]+", "12x3", "whole"},
        {"[^\\p{Nd}]", "5", "none"},
        {"[^\\P{Nd}]", "5", "whole"},
        {"\\p{Zs}", " ", "whole"},
        {"\\p{Sc}", "\u20ac", "whole"},
        {"\\p{Pd}", "-", "whole"},
        {"\\p{Cn}", "\u0378", "whole"},
        {"\\p{Cn}", "a", "none"},
        {"\\P{Cn}", "\u0378", "none"},
        {"\\P{Cn}", "a", "whole"},
        {"\\p{C}", "\u0378", "whole"},
        {"\\p{C}", "\x01", "whole"},
        {"\\p{C}", "\ue000", "whole"},
        {"\\p{C}", "a", "none"},
        {"\\P{C}", "a", "whole"},
        {"\\P{C}", "\u0378", "none"},
        {"\\p{Cc}", "\x01", "whole"},
        {"\\p{Co}", "\ue000", "whole"},
        {"[a\\p{Cn}]", "\u0378", "whole"},
        {"[a\\p{Cn}]", "a", "whole"},
        {"[a\\p{Cn}]", "b", "none"},
        {"[^\\p{Cn}]", "\u0378", "none"},
        {"[^\\p{Cn}]", "a", "whole"},
        {"[^a\\p{C}]", "\u0378", "none"},
        {"[^a\\p{C}]", "\x01", "none"},
        {"[^a\\p{C}]", "a", "none"},
        {"[^a\\p{C}]", "b", "whole"},
        {"[^\\P{C}]", "\u0378", "whole"},
        {"[\\P{Cn}]", "a", "whole"},
        {"\\p{Cs}", "a", "refused"},
        {"\\p{Lx}", "a", "refused"},
        {"\\p{IsBasicLatin}", "a", "refused"},
        {"\\p{L", "a", "refused"},
        {"\\pL", "a", "refused"},
    });
}

TEST(iregexp, re2_syntax_escapes_every_character) {
    // 5E and 24 are the code points of "^" and "$", which RE2 would otherwise read as anchors. "."
    // becomes a class without line feed (A) and carriage return (D), because RE2's own dot leaves
    // out the line feed alone.
    EXPECT_EQ(to_re2_syntax("a.^$"), "a[^\\x{A}\\x{D}]\\x{5E}\\x{24}");
    EXPECT_EQ(to_re2_syntax("(a|\\.)"), "(?:a|\\x{2E})");
    EXPECT_EQ(to_re2_syntax("[^a-z\\p{Lu}]{1,02}"), "[^a-z\\p{Lu}]{1,2}");
    // The unassigned category is spelled as the complement of the assigned ones; leaving one of
    // them out would let its characters match as unassigned.
    EXPECT_EQ(to_re2_syntax("\\p{Cn}"), "[^\\p{L}\\p{M}\\p{N}\\p{P}\\p{S}\\p{Z}\\p{Cc}\\p{Cf}\\p{Co}\\p{Cs}]");
    EXPECT_EQ(to_re2_syntax("a{"), std::nullopt);
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::libjsonparser::iregexp
