#include <libstringutils/secret_mask.hpp>

#include <libstringutils/text_cut.hpp>
#include <test_peers/json_text.hpp>
#include <test_peers/thread_stopwatch.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules;
using libstringutils::secret_mask;

constexpr auto no_limit = std::string::npos;

struct mask_case {
    std::string name;
    std::vector<std::string> secrets;
    std::string text, expected;
};

void expect_masked(const std::vector<mask_case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const secret_mask mask(c.secrets);
        auto text = c.text;
        EXPECT_EQ(mask.apply(text, no_limit), c.text != c.expected);
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(mask.finds(c.text), c.text != c.expected);
    }
}

TEST(secret_mask, masks_every_place_of_every_secret) {
    expect_masked({
        {"nothing to hide", {}, "Authorization: Basic abc", "Authorization: Basic abc"},
        {"empty secrets are ignored", {"", ""}, "abc", "abc"},
        {"absent", {"s3cret"}, "a text without it", "a text without it"},
        {"an empty text", {"s3cret"}, "", ""},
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

// A JSON writer may escape any character of a secret, each in a form of its own.
TEST(secret_mask, masks_a_secret_however_a_json_writer_escapes_each_of_its_characters) {
    const std::string umlaut = "p\xC3\xA4ss";
    const std::string beyond_bmp = "k\xF0\x9F\x94\x91y";
    const std::string short_escaped = "q\"b\\s/f\b\f\n\r\t";
    expect_masked({
        {"a letter beyond ASCII", {umlaut}, R"("p\u00e4ss")", R"("********")"},
        {"in upper-case hex", {umlaut}, R"("p\u00E4ss")", R"("********")"},
        {"every character escaped", {umlaut}, R"(\u0070\u00E4\u0073\u0073)", "********"},
        {"characters that HTML writers escape", {"a<b&c>"}, R"(a\u003cb\u0026c\u003E)", "********"},
        {"a slash as \\/", {"ab/cd"}, R"(ab\/cd)", "********"},
        {"a slash as \\u002f", {"ab/cd"}, R"(ab\u002Fcd)", "********"},
        {"a surrogate pair", {beyond_bmp}, R"(k\ud83d\udd11y)", "********"},
        {"a surrogate pair in upper case", {beyond_bmp}, R"(k\uD83D\uDD11y)", "********"},
        {"the short escapes", {short_escaped}, R"(q\"b\\s\/f\b\f\n\r\t)", "********"},
        {"their characters as \\u",
         {short_escaped},
         R"(q\u0022b\u005cs\u002ff\u0008\u000C\u000a\u000d\u0009)",
         "********"},
        {"an escape first", {"\"x"}, R"({"a":"\"x"})", R"({"a":"********"})"},
        {"beside other escapes",
         {umlaut},
         R"({"note":"\"x\"\n","pw":"p\u00e4ss"})",
         R"({"note":"\"x\"\n","pw":"********"})"},
        {"escaped and as it stands, touching", {"ab"}, R"(ab\u0061b)", "********"},
        {"an escape of another character", {umlaut}, R"(p\u00e5ss)", R"(p\u00e5ss)"},
        {"an escape cut short", {umlaut}, R"(p\u00e)", R"(p\u00e)"},
        {"hex that is none", {umlaut}, R"(p\u00g4ss)", R"(p\u00g4ss)"},
        {"half a surrogate pair", {beyond_bmp}, R"(k\ud83dy)", R"(k\ud83dy)"},
        {"a pair of another character", {beyond_bmp}, R"(k\ud83d\udd12y)", R"(k\ud83d\udd12y)"},
        // Half an escape would change how a reader reads the rest.
        {"as it stands across escapes, which the mask takes whole", {"a\\"}, R"(x\u000a\u0062y)", "x********y"},
    });
}

// A backslash escapes the byte after it only where no backslash before escapes it: the parity of a
// run decides what its last one does, however long the run.
TEST(secret_mask, reads_runs_of_backslashes_as_a_json_reader_does) {
    const std::string run(100001, '\\');
    expect_masked({
        {"a backslash, each escaped", {"\\"}, R"(\\\\\\)", "********"},
        {"between letters", {"\\"}, R"(a\\b)", "a********b"},
        {"after an escaped backslash", {"a\\"}, R"(x\\a\\)", R"(x\\********)"},
        {"an odd run escapes what follows", {"\n"}, R"(\\\n)", R"(\\********)"},
        {"an even run does not", {"\n"}, R"(\\\\n)", R"(\\\\n)"},
        {"a quote after an even run stands as it is", {"\"x"}, R"(\\"x)", R"(\\********)"},
        {"a quote after an odd run is escaped", {"\"x"}, R"(\\\"x)", R"(\\********)"},
        {"a long odd run", {"\n"}, run + "n", run.substr(1) + "********"},
        {"a long even run", {"\n"}, run + "\\n", run + "\\n"},
        {"a plain secret after a long run", {"secret"}, run + "\\secret", run + "\\********"},
        {"a run of the secret", {"\\"}, run + "\\", "********"},
        {"a run of a secret's escape", {"a\\"}, "a" + run + "\\", "********" + run.substr(1)},
    });
}

// The text with each run of covered bytes as one mask.
std::string masked_where(const std::string& text, const std::vector<bool>& covered) {
    std::string masked;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!covered[at]) {
            masked += text[at];
        } else if (at == 0 || !covered[at - 1]) {
            masked += secret_mask::MASK;
        }
    }
    return masked;
}

// The places a reader of the whole text finds, the slow way: each secret wherever it stands in the
// bytes, and wherever it stands in what the text reads as, from the token of its first byte to the
// token of its last; places that overlap or touch are one.
std::string masked_the_slow_way(const std::string& text, const std::vector<std::string>& secrets) {
    std::vector<std::size_t> token_of_byte(text.size());
    std::vector<std::pair<std::size_t, std::size_t>> tokens;
    std::string read;
    std::vector<std::size_t> token_of_read;
    for (std::size_t at = 0; at < text.size();) {
        auto escape = test_peers::json_escape_at(text, at);
        // A lone surrogate, which nlohmann refuses, is one escape that reads as no character.
        if (escape.length == 0 && text.compare(at, 2, "\\u") == 0 && text.size() - at >= 6 &&
            std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at) + 2,
                        text.begin() + static_cast<std::ptrdiff_t>(at) + 6,
                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
            escape.length = 6;
        }
        const std::size_t end = at + std::max<std::size_t>(escape.length, 1);
        const std::string piece = escape.length == 0 ? text.substr(at, 1) : escape.read;
        read += piece;
        token_of_read.insert(token_of_read.end(), piece.size(), tokens.size());
        std::fill(token_of_byte.begin() + static_cast<std::ptrdiff_t>(at),
                  token_of_byte.begin() + static_cast<std::ptrdiff_t>(end), tokens.size());
        tokens.emplace_back(at, end);
        at = end;
    }
    std::vector<bool> covered(text.size());
    const auto cover = [&](std::size_t first_token, std::size_t last_token) {
        std::fill(covered.begin() + static_cast<std::ptrdiff_t>(tokens[first_token].first),
                  covered.begin() + static_cast<std::ptrdiff_t>(tokens[last_token].second), true);
    };
    for (const auto& secret : secrets) {
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 1)) {
            cover(token_of_byte[at], token_of_byte[at + secret.size() - 1]);
        }
        for (auto at = read.find(secret); at != std::string::npos; at = read.find(secret, at + 1)) {
            cover(token_of_read[at], token_of_read[at + secret.size() - 1]);
        }
    }
    return masked_where(text, covered);
}

// The reading skips what cannot begin a place: on random texts of escapes, backslashes that escape
// nothing and bytes that escapes are made of, with secrets made of the same, it masks exactly what
// the slow way masks.
TEST(secret_mask, masks_what_a_reading_of_every_token_masks) {
    const std::vector<std::string> letters{"a", "u", "0", "5", "c", "\\", "\"", "\n", "\xF0\x9F\x94\x91"};
    // The letters as they stand, escapes, and backslashes that escape nothing.
    std::vector<std::string> pieces = letters;
    pieces.insert(pieces.end(), {R"(\\)", R"(\")", R"(\n)", R"(\u0061)", R"(\u005C)", R"(\u005c)", R"(\u0022)",
                                 R"(\ud83d\udd11)", R"(\x)", R"(\u00g4)"});
    std::mt19937 random(25);
    const auto some = [&](const std::vector<std::string>& from, std::size_t most) {
        std::string text;
        for (std::size_t n = 1 + random() % most; n > 0; --n) {
            text += from[random() % from.size()];
        }
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::vector<std::string> secrets{some(letters, 4), some(letters, 3)};
        const auto text = some(pieces, 30);
        SCOPED_TRACE(text + " with " + secrets[0] + " and " + secrets[1]);
        const secret_mask mask(secrets);
        auto masked = text;
        mask.apply(masked, no_limit);
        const auto expected = masked_the_slow_way(text, secrets);
        ASSERT_EQ(masked, expected);
        ASSERT_EQ(mask.finds(text), expected != text);
        std::string from_places;
        std::size_t written = 0;
        for (const auto& place : mask.places(text)) {
            from_places.append(text, written, place.begin - written).append(secret_mask::MASK);
            written = place.end;
        }
        ASSERT_EQ(from_places + text.substr(written), expected) << "the places are those masked";
    }
}

using test_peers::thread_cpu_seconds;

// A text is read once, whatever the secrets: 32 MiB of backslashes, with a backslash in the
// password or as the password, cost a small multiple of what they cost with a plain password (a
// reading that went back over the run for each escape or each piece took minutes). The figures are
// the CPU time of this thread, each the best of a few runs.
TEST(secret_mask, masking_a_run_of_backslashes_costs_a_few_times_a_plain_password) {
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
    // Unoptimised, reading escapes one by one costs more against memchr than optimised: measured
    // 10 and 20 times, on a shorter run.
    const std::string body(4 << 20, '\\');
    const double most_within = 100;
    const double most_alone = 200;
#else
    // Measured: 4.6 and 6.1 times; before, 75 times, and days for the backslash alone.
    const std::string body(32 << 20, '\\');
    const double most_within = 40;
    const double most_alone = 60;
#endif
    const auto cost = [&](const std::string& secret, const std::string& expected_end) {
        const secret_mask mask({secret});
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            std::string line = "Response: ";
            const double start = thread_cpu_seconds();
            mask.append_masked(line, body, body.size());
            best = std::min(best, thread_cpu_seconds() - start);
            EXPECT_TRUE(line.ends_with(expected_end)) << secret;
        }
        return best;
    };
    const double plain = cost("secret", "\\\\");
    const double within = cost("Pa\\ss1", "\\\\");
    const double alone = cost("\\", "Response: ********");
    std::printf("%zu MiB of backslashes, CPU: %.3f s with \"secret\", %.3f s with \"Pa\\ss1\", %.3f s with \"\\\"\n",
                body.size() >> 20, plain, within, alone);
    EXPECT_LT(within, most_within * plain);
    EXPECT_LT(alone, most_alone * plain);
}

// Random secrets of characters that JSON writes in several forms, each character written in a
// form chosen at random among those it has, in random text: no reader of the masked text may
// find the secret.
TEST(secret_mask, no_writing_of_a_secret_reads_as_the_secret_once_masked) {
    struct symbol {
        std::string utf8;
        char32_t point;
        char escape_letter;
    };
    const std::vector<symbol> alphabet{
        {"a", U'a', 0},
        {"/", U'/', '/'},
        {"\"", U'"', '"'},
        {"\\", U'\\', '\\'},
        {"\n", U'\n', 'n'},
        {"\x01", 1, 0},
        {"<", U'<', 0},
        {"\xC3\xA4", 0xE4, 0},
        {"\xE2\x82\xAC", 0x20AC, 0},
        {"\xF0\x9F\x94\x91", 0x1F511, 0},
    };
    std::mt19937 random(7);
    const auto unit = [](unsigned value, bool upper) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, upper ? "\\u%04X" : "\\u%04x", value);
        return std::string(buffer);
    };
    const auto written = [&](const symbol& c) {
        const bool upper = random() % 2 == 0;
        switch (random() % 3) {
        case 0:
            if (c.point >= 0x20 && c.point != U'"' && c.point != U'\\') {
                return c.utf8;
            }
            [[fallthrough]];
        case 1:
            if (c.escape_letter != 0) {
                return std::string{'\\', c.escape_letter};
            }
            [[fallthrough]];
        default:
            if (c.point > 0xFFFF) {
                const auto offset = static_cast<unsigned>(c.point - 0x10000);
                return unit(0xD800 + (offset >> 10), upper) + unit(0xDC00 + (offset & 0x3FF), upper);
            }
            return unit(static_cast<unsigned>(c.point), upper);
        }
    };
    const auto some = [&](std::size_t most, std::string& plain, std::string& json) {
        for (std::size_t n = random() % (most + 1); n > 0; --n) {
            const auto& c = alphabet[random() % alphabet.size()];
            plain += c.utf8;
            json += written(c);
        }
    };
    for (int round = 0; round < 3000; ++round) {
        std::string secret;
        std::string secret_json;
        while (secret.empty()) {
            some(5, secret, secret_json);
        }
        std::string ignored;
        std::string text = "\"";
        some(4, ignored, text);
        text += secret_json;
        some(4, ignored, text);
        if (random() % 3 == 0) {
            // The secret once more, each character written anew.
            for (std::size_t at = 0; at < secret.size();) {
                const auto c = std::find_if(alphabet.begin(), alphabet.end(), [&](const symbol& s) {
                    return secret.compare(at, s.utf8.size(), s.utf8) == 0;
                });
                text += written(*c);
                at += c->utf8.size();
            }
        }
        text += "\"";
        ASSERT_NE(test_peers::json_unescaped(text).find(secret), std::string::npos);
        auto masked = text;
        secret_mask({secret}).apply(masked, no_limit);
        SCOPED_TRACE(text + " masked as " + masked);
        ASSERT_EQ(test_peers::json_unescaped(masked).find(secret), std::string::npos);
    }
}

// A long text is read a piece of 64 KiB at a time: a place across the end of a piece, or masks that
// touch across it, are masked as anywhere else.
TEST(secret_mask, masks_places_across_the_pieces_a_long_text_is_read_in) {
    const std::size_t piece = 65536;
    const secret_mask mask({"s3cr\xC3\xA4t"});
    for (const std::string written : {"s3cr\xC3\xA4t", R"(s3cr\u00e4t)", R"(\u0073\u0033\u0063\u0072\u00E4\u0074)"}) {
        for (std::size_t before = piece - written.size() - 1; before <= piece + 1; ++before) {
            SCOPED_TRACE(written + " after " + std::to_string(before) + " bytes");
            const std::string text = std::string(before, '.') + written + written + "." + written;
            auto masked = text;
            EXPECT_TRUE(mask.apply(masked, no_limit));
            EXPECT_EQ(masked, std::string(before, '.') + "********.********");
        }
    }
    // A mask that takes an escape whole begins in the piece before.
    for (std::size_t before = piece - 12; before <= piece; ++before) {
        SCOPED_TRACE("escapes taken whole after " + std::to_string(before) + " bytes");
        auto masked = std::string(before, '.') + R"(\u000a\u0062)";
        EXPECT_TRUE(secret_mask({"a\\"}).apply(masked, no_limit));
        EXPECT_EQ(masked, std::string(before, '.') + "********");
    }
}

// A one-byte secret becomes eight bytes wherever it stands: the masked text stops at the limit,
// cut with its mark, and is never built longer first.
TEST(secret_mask, a_masked_text_never_grows_past_its_limit) {
    const std::size_t limit = 1 << 20;
    std::string text;
    std::string masked;
    for (std::size_t i = 0; i < limit / 2; ++i) {
        text += "a_";
        masked += "********_";
    }
    const std::string prefix = "Response: ";
    const secret_mask mask({"a"});
    std::string line = prefix;
    EXPECT_TRUE(mask.append_masked(line, text, limit));
    EXPECT_EQ(line, prefix + masked.substr(0, limit) + "... (cut)");
    EXPECT_LE(line.capacity(), prefix.size() + limit + libstringutils::CUT_MARK.size() + 1)
        << "never built longer than the cut text";

    // The same limit with nothing to mask.
    std::string plain = prefix;
    EXPECT_FALSE(secret_mask({"b"}).append_masked(plain, text + "x", limit));
    EXPECT_EQ(plain, prefix + text + "... (cut)");
    plain = prefix;
    EXPECT_FALSE(secret_mask().append_masked(plain, text + "x", limit));
    EXPECT_EQ(plain, prefix + text + "... (cut)");
}

TEST(secret_mask, tells_of_a_secret_beyond_the_cut) {
    const std::string text = std::string(100, 'x') + "s3cret";
    std::string out;
    EXPECT_TRUE(secret_mask({"s3cret"}).append_masked(out, text, 10));
    EXPECT_EQ(out, "xxxxxxxxxx... (cut)");
    auto in_place = text;
    EXPECT_TRUE(secret_mask({"s3cret"}).apply(in_place, 10));
    EXPECT_EQ(in_place, "xxxxxxxxxx... (cut)");
}

// The caller's own values in a text (a host, a port, a number it wrote) are no echo of a secret
// that is short enough to stand inside them; a place that reaches beyond them still is.
TEST(secret_mask, leaves_places_inside_the_spans_kept_and_masks_those_beyond_them) {
    const std::string text = "Failed to connect to 127.0.0.1 port 18799 after 1 ms: echo 1";
    const std::vector<secret_mask::span> own{{21, 30}, {36, 41}, {48, 49}};
    struct kept_case {
        std::string name, secret, expected;
    };
    const std::vector<kept_case> cases{
        {"inside each span", "1", "Failed to connect to 127.0.0.1 port 18799 after 1 ms: echo ********"},
        {"across a span's end", "1 port", "Failed to connect to 127.0.0.******** 18799 after 1 ms: echo 1"},
        {"a whole span and more", "port 18799", "Failed to connect to 127.0.0.1 ******** after 1 ms: echo 1"},
        {"exactly a span", "18799", "Failed to connect to 127.0.0.1 port 18799 after 1 ms: echo 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto masked = text;
        EXPECT_EQ(secret_mask({c.secret}).apply(masked, no_limit, own), c.expected != text);
        EXPECT_EQ(masked, c.expected);
    }
}

// The scan skips most bytes: on texts of few letters, where secrets overlap and repeat at
// every offset, it must find exactly the places a plain search finds.
TEST(secret_mask, skips_no_place_a_plain_search_finds) {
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
            for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 1)) {
                std::fill_n(covered.begin() + static_cast<std::ptrdiff_t>(at), secret.size(), true);
            }
        }
        SCOPED_TRACE(text + " with " + secrets[0] + ", " + secrets[1]);
        auto masked = text;
        secret_mask(secrets).apply(masked, no_limit);
        ASSERT_EQ(masked, masked_where(text, covered));
    }
}

}  // namespace
