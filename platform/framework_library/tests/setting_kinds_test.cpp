/*
 * Checks how setting texts become integers, strings and secrets, and how secure_string copies and
 * is wiped. Each kind's parse_and_validate takes the text and a set of rules, and either returns
 * the value or throws an exception whose type tells which rule was broken. The integer test runs a
 * table and maps those types to expected outcomes. For secrets, the messages of the exceptions are
 * also collected and searched, so that no error repeats the text it rejects.
 */
#include <libzorihelper/kind_integer.hpp>
#include <libzorihelper/kind_securestring.hpp>
#include <libzorihelper/kind_string.hpp>
#include <libzorihelper/library_exceptions.hpp>
#include <libzorihelper/secure_string.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules::libzorihelper;
using namespace tarvolin::monitoring_modules;
namespace exceptions = utils::exceptions;
namespace kind_integer = settings::kind_integer;
namespace kind_securestring = settings::kind_securestring;

// empty stands for a call that returns no value and throws nothing. The last three each correspond
// to one exception type.
enum class outcome { value, empty, invalid, below, above };

struct integer_case {
    std::string text;
    kind_integer::validation_rules rules;
    outcome expected;
    // Compared only when the expected outcome is value, so the other rows leave it out.
    std::int64_t value = 0;
};

TEST(integer_kind, parses_the_whole_text_strictly) {
    // Both limits belong to the range: 1 and 65535 pass, 0 and 65536 do not. Rows with {} set no
    // limits and reach the ends of the 64-bit range.
    const kind_integer::validation_rules port{1, 65535};
    // A number beyond 64 bits is invalid even when a maximum is set, because there is no value to
    // compare with it. Leading zeros do not mean octal, so 007 is 7. The last row passes its
    // length to keep the NUL, and its literal is split so that the 3 does not join the octal
    // escape.
    const std::vector<integer_case> cases{
        {"443", port, outcome::value, 443},
        {"1", port, outcome::value, 1},
        {"65535", port, outcome::value, 65535},
        {"0", port, outcome::below},
        {"65536", port, outcome::above},
        {"-1", {}, outcome::value, -1},
        {"007", {}, outcome::value, 7},
        {"9223372036854775807", {}, outcome::value, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", {}, outcome::value, std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", {}, outcome::invalid},
        {"-9223372036854775809", {}, outcome::invalid},
        {"99999999999999999999999", port, outcome::invalid},
        {"", port, outcome::empty},
        {" 443", port, outcome::invalid},
        {"443 ", port, outcome::invalid},
        {"+443", port, outcome::invalid},
        {"44 3", port, outcome::invalid},
        {"443abc", port, outcome::invalid},
        {"0x1bb", port, outcome::invalid},
        {"4.5", port, outcome::invalid},
        {"-", {}, outcome::invalid},
        {"--1", {}, outcome::invalid},
        {"1e3", {}, outcome::invalid},
        {std::string("44\0" "3", 4), port, outcome::invalid},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE("\"" + test.text + "\"");
        try {
            const auto parsed = kind_integer::parse_and_validate(test.text, test.rules);
            if (test.expected == outcome::empty) {
                EXPECT_FALSE(parsed.has_value());
            } else {
                // Also catches a text that was accepted although an error was expected.
                EXPECT_EQ(test.expected, outcome::value);
                EXPECT_EQ(parsed, std::optional<std::int64_t>(test.value));
            }
        } catch (const exceptions::setting_invalid&) {
            // Handlers are tried in order, so the limit exceptions must not derive from
            // setting_invalid, or the below and above rows would end here. An exception of any
            // other type leaves the test and fails it.
            EXPECT_EQ(test.expected, outcome::invalid);
        } catch (const exceptions::setting_invalid_less_min&) {
            EXPECT_EQ(test.expected, outcome::below);
        } catch (const exceptions::setting_invalid_bigger_max&) {
            EXPECT_EQ(test.expected, outcome::above);
        }
    }
}

TEST(integer_kind, names_the_value_and_the_limit_in_its_errors) {
    try {
        kind_integer::parse_and_validate("70000", {1, 65535});
        FAIL() << "accepted";
    } catch (const exceptions::setting_invalid_bigger_max& error) {
        EXPECT_EQ(std::string(error.what()), "Setting value 70000 is bigger than the allowed value of 65535.");
    }
    try {
        // An absent maximum leaves the range open upwards, so only the lower limit can be broken.
        kind_integer::parse_and_validate("0", {1, std::nullopt});
        FAIL() << "accepted";
    } catch (const exceptions::setting_invalid_less_min& error) {
        EXPECT_EQ(std::string(error.what()), "Setting value 0 is less than the allowed value of 1.");
    }
}

TEST(string_kind, gives_the_text_unchanged_within_its_length) {
    // A maximum length of 0 means no limit. Otherwise the limit is inclusive: with 3, "abc" passes
    // and "abcd" throws. Spaces and line feeds at the ends are kept.
    EXPECT_EQ(settings::kind_string::parse_and_validate(" any text\n", {0}), " any text\n");
    EXPECT_EQ(settings::kind_string::parse_and_validate("", {0}), "");
    EXPECT_EQ(settings::kind_string::parse_and_validate("abc", {3}), "abc");
    EXPECT_THROW(settings::kind_string::parse_and_validate("abcd", {3}), exceptions::string_too_long);
}

TEST(secure_string_kind, the_any_text_pattern_accepts_every_text) {
    std::string megabyte;
    // Adds 23 bytes at a time and stops at the first size of at least 1048576, which is 1048593.
    while (megabyte.size() < (1u << 20)) {
        megabyte += "line of secret text\n\r\x01\xff";
    }
    const std::vector<std::string> texts{"", "p@ss word", "first line\nsecond line", "\r\n", std::string(1, '\0'),
                                         megabyte};
    for (const auto& text : texts) {
        SCOPED_TRACE(text.size());
        // In ECMAScript regular expressions a dot matches neither line feed nor carriage return,
        // yet ".*" must accept these texts. An empty pattern must do the same.
        EXPECT_EQ(kind_securestring::parse_and_validate(text, {0, ".*"}), text);
        EXPECT_EQ(kind_securestring::parse_and_validate(text, {0, ""}), text);
    }
}

TEST(secure_string_kind, its_errors_never_contain_the_secret) {
    const std::string secret = "Hunter2-Secret";
    std::vector<std::string> texts;
    try {
        // The secret has 14 characters against a limit of 4. ADD_FAILURE lets the test go on to
        // the other two errors, where FAIL would leave it.
        kind_securestring::parse_and_validate(secret, {4, ".*"});
        ADD_FAILURE() << "too long a secret accepted";
    } catch (const exceptions::string_too_long& error) {
        texts.push_back(error.what());
        // The transport form is collected too, since it carries the message's arguments and could
        // show the secret even if the English text did not.
        texts.push_back(error.i18n_what().transport_form);
    }
    try {
        // The capital H, the digit and the hyphen are outside the pattern.
        kind_securestring::parse_and_validate(secret, {0, "[a-z]+"});
        ADD_FAILURE() << "a mismatch accepted";
    } catch (const exceptions::regex_pattern_mismatch& error) {
        texts.push_back(error.what());
    }
    try {
        kind_securestring::parse_and_validate(secret, {0, "(["});
        ADD_FAILURE() << "an invalid pattern accepted";
    } catch (const exceptions::regex_pattern_invalid& error) {
        texts.push_back(error.what());
    }
    // Two texts from the length error and one from each pattern error. Without this count, the
    // search below would pass on an empty list.
    ASSERT_EQ(texts.size(), 4u);
    for (const auto& text : texts) {
        EXPECT_EQ(text.find("Hunter"), std::string::npos) << text;
    }
    EXPECT_EQ(kind_securestring::parse_and_validate("abc", {0, "[a-z]+"}), "abc");
}

TEST(secure_string, is_copied_never_moved) {
    const settings::secure_string original(std::string("s3cret"));
    settings::secure_string copy = original;
    settings::secure_string moved_from(std::string("other"));
    // std::move only makes an rvalue of the object, and construction from it must leave the
    // source's text in place.
    const settings::secure_string moved_to = std::move(moved_from);

    EXPECT_EQ(copy.get_as_plaintext(), "s3cret");
    EXPECT_EQ(moved_to.get_as_plaintext(), "other");
    EXPECT_EQ(moved_from.get_as_plaintext(), "other");  // a move copies
    copy = moved_to;
    EXPECT_EQ(copy.get_as_plaintext(), "other");
}

TEST(secure_string, wipe_clears_the_whole_buffer_in_place) {
    // In common standard libraries 5 characters are stored inside the string object and 300 on the
    // heap, so both kinds of buffer are tried.
    for (const std::size_t length : {std::size_t{5}, std::size_t{300}}) {
        SCOPED_TRACE(length);
        std::string text(length, 'x');
        const char* buffer = text.data();
        // Taken before the wipe, so that the check covers the whole buffer and not just the bytes
        // the text used.
        const std::size_t capacity = text.capacity();

        settings::wipe(text);

        EXPECT_TRUE(text.empty());
        // Must be an ASSERT: if the string had moved to another buffer, the old pointer could not
        // be read in the loop.
        ASSERT_EQ(text.data(), buffer);
        for (std::size_t i = 0; i < capacity; ++i) {
            ASSERT_EQ(buffer[i], '\0') << "byte " << i;
        }
    }
}

}  // namespace
