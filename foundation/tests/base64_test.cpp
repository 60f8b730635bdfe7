/*
 * Runs two interfaces to base64 over the same tables, so that they must agree: the netlib
 * functions return a bool and fill an output string, the libbase64 functions return the result or
 * throw. Encoding pads its output, while decoding also takes unpadded text. Text that cannot be
 * decoded gives false from the one and a runtime_error with a fixed message from the other.
 */
#include <libbase64/base64.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules;

struct codec_case {
    std::string name, bytes, text;
};

TEST(base64, encodes_the_standard_vectors) {
    // For "end of alphabet" the bytes FB FF split into the six-bit values 62, 63 and 60 (the last
    // filled up with two zero bits), which gives "+/8" and one padding sign.
    const std::vector<codec_case> cases{
        {"empty", "", ""},
        {"f", "f", "Zg=="},
        {"fo", "fo", "Zm8="},
        {"foo", "foo", "Zm9v"},
        {"foob", "foob", "Zm9vYg=="},
        {"fooba", "fooba", "Zm9vYmE="},
        {"foobar", "foobar", "Zm9vYmFy"},
        {"end of alphabet", "\xFB\xFF", "+/8="},
        {"zero bytes", std::string(3, '\0'), "AAAA"},
        {"basic credentials", "user:p\xC3\xA4ss", "dXNlcjpww6Rzcw=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old content must be replaced, not appended to, and the empty case must clear it.
        std::string out = "stale";
        EXPECT_TRUE(netlib::base64_encode(c.bytes, out));
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(libbase64::encode(c.bytes), c.text);
    }
}

TEST(base64, decodes_leniently) {
    // Decoding ends at the first padding, so "Zm8=Zm9v" yields just "fo". In "Zh==" the four spare
    // bits are 0001 and are dropped, which leaves "f".
    const std::vector<codec_case> cases{
        {"empty", "", ""},
        {"full group", "foo", "Zm9v"},
        {"one padding", "fo", "Zm8="},
        {"two paddings", "f", "Zg=="},
        {"unpadded two bytes", "fo", "Zm8"},
        {"unpadded one byte", "f", "Zg"},
        {"garbage after padding", "f", "Zg==garbage"},
        {"padding ends in fourth place", "fo", "Zm8=Zm9v"},
        {"non-zero spare bits", "f", "Zh=="},
        {"end of alphabet", "\xFB\xFF", "+/8="},
        {"several groups", "foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "stale";
        EXPECT_TRUE(netlib::base64_decode(c.text, out));
        EXPECT_EQ(out, c.bytes);
        EXPECT_EQ(libbase64::decode(c.text), c.bytes);
    }
}

TEST(base64, refuses_text_that_is_not_base64) {
    // A lone last character carries six bits, too few for a byte. The explicit length 4 keeps the
    // NUL inside the last text.
    const std::vector<std::string> cases{
        "Zm9vY",         // lone last character
        "Zm9v\n",        // line feed
        "Zm 9v",         // blank
        "=Zm9",          // padding first
        "Z=m9",          // padding second
        "Zm9v\x80",      // high byte in first place
        "Zm\xFFv",       // high byte in third place
        "Z\xC3\xA4v",    // UTF-8 in second place
        "Zm9\xF0",       // high byte in fourth place
        "Zm9v-_8",       // URL-safe alphabet
        std::string("Zm\0v", 4),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        std::string out;
        EXPECT_FALSE(netlib::base64_decode(text, out));
        try {
            libbase64::decode(text);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "decode base64 failed");
        }
    }
}

TEST(base64, round_trips_every_byte_value) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    // 37 leaves a remainder of 1 when divided by 3, so successive lengths go through full groups,
    // one left-over byte and two.
    for (std::size_t length = 0; length <= bytes.size(); length += 37) {
        SCOPED_TRACE(length);
        const std::string part = bytes.substr(bytes.size() - length);
        EXPECT_EQ(libbase64::decode(libbase64::encode(part)), part);
    }
}

}  // namespace
