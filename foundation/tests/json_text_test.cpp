/*
 * Compares json_string_size with the length of what nlohmann's writer really produces. For valid
 * UTF-8 the two must be equal; for malformed text the count may be too high but never too low, so
 * it can serve as an upper bound. A table gives exact sizes, and two sweeps cover single byte
 * values and the position of a special byte in the text.
 */
#include <libstringutils/json_text.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules;

// What a one-line JSON writer that keeps UTF-8 and replaces what is not makes of the text.
std::size_t written_size(const std::string& text) {
    // The size includes the two quotes. No indent and no ASCII escaping are asked for, and
    // malformed bytes become U+FFFD, which takes three bytes, instead of raising an error.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size();
}

TEST(json_string_size, is_what_a_writer_writes_for_utf8_and_never_less_otherwise) {
    struct size_case {
        std::string name, text;
        std::size_t expected;
        bool utf8 = true;
    };
    const std::vector<size_case> cases{
        {"empty", "", 2},
        {"plain", "System 1", 10},
        {"quote and backslash", "a\"b\\c", 9},
        {"short escapes", "\b\f\n\r\t", 12},
        {"other controls", std::string("\x00\x01\x1f", 3), 20},
        {"DEL stands for itself", "\x7f", 3},
        {"two-, three- and four-byte sequences", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 11},
        {"the highest code point", "\xF4\x8F\xBF\xBF", 6},
        {"a lone continuation byte", "a\x80" "b", 7, false},
        {"an overlong form", "\xC0\xAF", 8, false},
        {"a surrogate", "\xED\xA0\x80", 11, false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 14, false},
        {"a sequence cut short by the end", "x\xE2\x82", 9, false},
        {"a sequence cut short by ASCII", "\xE2\x82" "a", 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto counted = libstringutils::json_string_size(c.text);
        EXPECT_EQ(counted, c.expected);
        if (c.utf8) {
            EXPECT_EQ(counted, written_size(c.text));
        } else {
            // The writer may put a single replacement for several malformed bytes, so its text can
            // be shorter than the count.
            EXPECT_GE(counted, written_size(c.text));
        }
    }
}

TEST(json_string_size, counts_every_byte_value_as_a_writer_writes_it) {
    for (int c = 0; c < 0x80; ++c) {
        const std::string text(1, static_cast<char>(c));
        EXPECT_EQ(libstringutils::json_string_size(text), written_size(text)) << c;
    }
    // Each lead byte alone, and with one continuation byte.
    for (int c = 0x80; c < 0x100; ++c) {
        for (const auto& text : {std::string(1, static_cast<char>(c)), std::string{static_cast<char>(c), '\x80'}}) {
            // Some of these pairs are valid, such as C3 80, and others are not, so only the lower
            // bound is asked of all of them.
            EXPECT_GE(libstringutils::json_string_size(text), written_size(text)) << c;
        }
    }
}

// Texts are looked at in chunks: a special byte anywhere, in a chunk or in the rest at the end.
TEST(json_string_size, finds_a_special_byte_wherever_it_stands) {
    for (const std::string special : {"\"", "\\", "\x01", "\n", "\x7f", "\xC3\xA9", "\xE2\x82\xAC", "\xff"}) {
        // Every length from 0 to 40 with every position in it makes 861 texts for each special
        // sequence.
        for (std::size_t length = 0; length <= 40; ++length) {
            for (std::size_t at = 0; at <= length; ++at) {
                const auto text = std::string(at, 'a') + special + std::string(length - at, 'b');
                SCOPED_TRACE(::testing::PrintToString(text));
                // Equality holds even for the malformed \xff: it stands alone, so the writer
                // replaces one byte with three, just as it is counted.
                EXPECT_EQ(libstringutils::json_string_size(text), written_size(text));
            }
        }
    }
}

}  // namespace
