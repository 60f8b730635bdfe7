/*
 * Checks that secret_mask replaces secrets in a text by a fixed mask, both as they stand and in
 * the escaped forms a JSON string may hold. Most cases are tables run through expect_masked, which
 * checks apply, its return value and finds together. The last test compares the mask with a simple
 * search on random texts, to cover overlaps that tables would miss.
 */
#include <libstringutils/secret_mask.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules;
using libstringutils::secret_mask;

struct mask_case {
    std::string name;
    std::vector<std::string> secrets;
    std::string text, expected;
};

// A case counts as a hit when its expected text differs from its input, so no separate flag is
// needed. apply changes its argument and therefore works on a copy, while finds gets the untouched
// text.
void expect_masked(const std::vector<mask_case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const secret_mask mask(c.secrets);
        auto text = c.text;
        EXPECT_EQ(mask.apply(text), c.text != c.expected);
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(mask.finds(c.text), c.text != c.expected);
    }
}

TEST(secret_mask, masks_every_place_of_every_secret) {
    // Places that touch or overlap merge into one mask: "abab" with the secret "ab" gives eight
    // asterisks, not sixteen, and "abcdef" with "abcd" and "cdef" gives one mask as well. The
    // mask's length therefore tells nothing about the secret's.
    expect_masked({
        {"nothing to hide", {}, "Authorization: Basic abc", "Authorization: Basic abc"},
        {"empty secrets are ignored", {"", ""}, "abc", "abc"},
        {"absent", {"s3cret"}, "a text without it", "a text without it"},
        {"whole text", {"s3cret"}, "s3cret", "********"},
        {"at the start and the end", {"s3cret"}, "s3cret and s3cret", "******** and ********"},
        {"twice in a row", {"ab"}, "abab", "********"},
        {"a prefix only", {"s3cret"}, "s3cre", "s3cre"},
        {"a header line", {"bW9uOnB3"}, "Authorization: Basic bW9uOnB3\r\n", "Authorization: Basic ********\r\n"},
        {"one byte", {"1"}, "{\"Id\": \"11\", \"n\": 1}", "{\"Id\": \"********\", \"n\": ********}"},
        {"several secrets", {"token-1234", "pass"}, "pass=pass token=token-1234;",
         "********=******** token=********;"},
        {"a shorter secret inside a longer one", {"abcdef", "cd"}, "xabcdefx cd", "x********x ********"},
        {"overlapping secrets become one mask", {"abcd", "cdef"}, "abcdef abcd", "******** ********"},
        {"a repeated secret is one form", {"same", "same"}, "same", "********"},
        {"bytes beyond ASCII", {"p\xC3\xA4ss"}, "<p\xC3\xA4ss>", "<********>"},
        {"long text, secret at the very end", {"needle"}, std::string(10000, 'n') + "needle",
         std::string(10000, 'n') + "********"},
    });
}

TEST(secret_mask, masks_the_forms_a_json_string_holds) {
    // The secret a"b\c appears in JSON as a\"b\\c and must be found in either form. A slash may be
    // written with or without a backslash. In the last case the text ends before the b, so the
    // escaped form is incomplete and nothing is masked.
    expect_masked({
        {"quote and backslash escaped", {R"(a"b\c)"}, R"({"echo": "a\"b\\c"})", R"({"echo": "********"})"},
        {"and as they stand", {R"(a"b\c)"}, R"(raw a"b\c)", "raw ********"},
        {"control characters", {"a\tb\x01"}, R"("a\tb\u0001")", R"("********")"},
        {"slashes escaped or not", {"ab/cd+="}, R"("ab\/cd+=" "ab/cd+=")", R"("********" "********")"},
        {"an escape split off is no match", {R"(a"b)"}, R"("a\")", R"("a\")"},
    });
}

// The scan skips most bytes: on texts of few letters, where secrets overlap and repeat at
// every offset, it must find exactly the places a plain search finds.
TEST(secret_mask, skips_no_place_a_plain_search_finds) {
    // The fixed seed, with a plain remainder instead of a library distribution, gives the same
    // texts in every run.
    std::mt19937 random(14);
    const auto text_of = [&](std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            text += static_cast<char>('a' + random() % 3);
        }
        return text;
    };
    for (int round = 0; round < 2000; ++round) {
        const std::vector<std::string> secrets{text_of(1 + random() % 5), text_of(1 + random() % 7)};
        const auto text = text_of(random() % 40);
        std::vector<bool> covered(text.size());
        for (const auto& secret : secrets) {
            // The search goes on one byte after the last hit, not behind it, so that overlapping
            // hits count: "aa" is found in "aaa" at 0 and at 1, and all three bytes are covered.
            for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 1)) {
                std::fill_n(covered.begin() + static_cast<std::ptrdiff_t>(at), secret.size(), true);
            }
        }
        std::string expected;
        // Writes the mask once, at the first byte of each covered run. With the secret "ab",
        // "abcab" is covered at 0, 1, 3 and 4 and becomes mask, c, mask.
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (!covered[at]) {
                expected += text[at];
            } else if (at == 0 || !covered[at - 1]) {
                expected += secret_mask::MASK;
            }
        }
        // Names text and secrets, so that a failing round can be repeated by hand; the assertion
        // below then ends the test.
        SCOPED_TRACE(text + " with " + secrets[0] + ", " + secrets[1]);
        auto masked = text;
        secret_mask(secrets).apply(masked);
        ASSERT_EQ(masked, expected);
    }
}

}  // namespace
