#include <libresthelper/url_encoded_string.hpp>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

namespace lr = tarvolin::monitoring_modules::libresthelper;
using lr::url_encoded_string;

TEST(url_encoding, encodes_every_byte_outside_the_unreserved_set_and_slash) {
    const struct {
        std::string raw;
        std::string encoded;
    } cases[] = {
        {"/redfish/v1/Systems", "/redfish/v1/Systems"},
        {"AZaz09-._~/", "AZaz09-._~/"},
        {"a b", "a%20b"},
        {"100%", "100%25"},
        {"\xC3\xA9", "%C3%A9"},
        {"?x=1&y", "%3Fx%3D1%26y"},
        {"a+b:c#d", "a%2Bb%3Ac%23d"},
        {std::string("\0\x1f\x7f\xff", 4), "%00%1F%7F%FF"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(lr::url::detail::encode(c.raw), c.encoded);
    }
}

TEST(url_encoding, decodes_plus_escapes_and_lenient_hex_digits) {
    const struct {
        std::string encoded;
        std::string raw;
    } cases[] = {
        {"a+b%41", "a bA"},
        {"%c3%A9", "\xC3\xA9"},
        {"%zz", std::string(1, '\0')},
        {"%g1", "\x01"},
        {"%4g", "\x40"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(lr::url::detail::decode(c.encoded), c.raw);
    }
}

TEST(url_encoding, truncated_escape_is_an_error) {
    for (const std::string text : {"%4", "abc%", "%"}) {
        SCOPED_TRACE(text);
        try {
            lr::url::detail::decode(text);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "unexpected end of stream");
        }
    }
}

TEST(url_encoded_string, encoded_text_goes_out_unchanged_and_raw_text_encoded) {
    EXPECT_EQ(url_encoded_string("a b%2F?", true).get_url_encoded(), "a b%2F?");
    EXPECT_EQ(url_encoded_string("a b%2F?", false).get_url_encoded(), "a%20b%252F%3F");
}

TEST(url_encoded_string, joining_encodes_raw_sides_once_and_marks_the_result_encoded) {
    const auto joined = url_encoded_string("a b", false) + url_encoded_string("%2F", true);
    EXPECT_EQ(joined.text, "a%20b%2F");
    EXPECT_TRUE(joined.encoded);

    const auto empty = url_encoded_string("", false) + url_encoded_string("", false);
    EXPECT_EQ(empty.text, "");
    EXPECT_TRUE(empty.encoded);

    url_encoded_string appended("a b", false);
    appended += url_encoded_string("", false);
    EXPECT_EQ(appended.text, "a%20b");
    EXPECT_TRUE(appended.encoded);
    appended += url_encoded_string("c d", false);
    EXPECT_EQ(appended.text, "a%20bc%20d");
}

TEST(url_encoded_string, orders_by_text_alone_so_the_flag_makes_no_other_key) {
    std::map<url_encoded_string, int> keys;
    keys[url_encoded_string("a%20b", true)] = 1;
    keys[url_encoded_string("a%20b", false)] = 2;
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys.begin()->second, 2);
}
