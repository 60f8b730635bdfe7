/*
 * Fixes the small format language behind the messages: "%N:s" inserts argument N, counted from
 * zero, and "%%" gives one percent sign. Any other use of the percent sign is a
 * format_string_error, and an index without an argument has an exception of its own that quotes
 * the digits. The tables run through format_with, which turns a list into a call with separate
 * arguments. Further tests cover the accepted argument types, null pointers, very long formats and
 * the place of the exceptions in the class hierarchy.
 */
#include <libi18n/i18n_exception.hpp>
#include <libstringutils/string_format.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules;

// Runs string_format with up to three arguments taken from a list.
std::string format_with(const std::string& format, const std::vector<std::string>& args) {
    // The number of arguments in a call is fixed at compile time, so each list size needs its own
    // call. Elements after the third would be ignored.
    switch (args.size()) {
        case 0: return libstringutils::string_format(format);
        case 1: return libstringutils::string_format(format, args[0]);
        case 2: return libstringutils::string_format(format, args[0], args[1]);
        default: return libstringutils::string_format(format, args.at(0), args.at(1), args.at(2));
    }
}

struct format_case {
    std::string name;
    std::string format;
    std::vector<std::string> args;
    std::string expected;
};

TEST(string_format, fills_placeholders_and_percent_signs) {
    // Percent signs pair up from the left: in "%%0:s" the first two give one sign and "0:s" stays
    // plain text, while "%%%0:s%%" gives a sign, the argument and another sign. Inserted arguments
    // are not scanned again, so an argument "%1:s" comes out as it is. Arguments that no
    // placeholder names are allowed.
    const std::vector<format_case> cases{
        {"empty format", "", {}, ""},
        {"no percent, no arguments", "plain text", {}, "plain text"},
        {"no percent, unused arguments", "plain text", {"a", "b", "c"}, "plain text"},
        {"double percent", "%%", {}, "%"},
        {"two double percents", "%%%%", {}, "%%"},
        {"escaped placeholder", "%%0:s", {"a"}, "%0:s"},
        {"reordered", "%1:s %0:s", {"a", "b"}, "b a"},
        {"repeated", "%0:s-%0:s", {"x"}, "x-x"},
        {"unused argument", "%1:s", {"a", "b"}, "b"},
        {"argument with placeholder is not rescanned", "%0:s", {"%1:s"}, "%1:s"},
        {"argument with percent", "[%0:s]", {"100%"}, "[100%]"},
        {"leading zeros", "%00:s", {"a"}, "a"},
        {"three arguments", "%0:s (%1:s). %2:s", {"a", "b", "c"}, "a (b). c"},
        {"percent around placeholder", "%%%0:s%%", {"a"}, "%a%"},
        {"utf-8 passes through", "\xF0\x9F\x91\xBB %0:s", {"\xC3\xA4"}, "\xF0\x9F\x91\xBB \xC3\xA4"},
        {"empty argument", "<%0:s>", {""}, "<>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_with(c.format, c.args), c.expected);
    }
}

TEST(string_format, malformed_percent_raises_format_string_error) {
    // In "%%%" the first two signs form a pair and the third stands alone, which is an error. The
    // expected field stays empty because the message is the same for each of these faults.
    const std::vector<format_case> cases{
        {"wrong suffix", "%0:d", {"a"}, ""},
        {"no digits", "%:s", {"a"}, ""},
        {"negative index", "%-1:s", {"a"}, ""},
        {"percent blank", "% ", {"a"}, ""},
        {"trailing percent", "abc%", {"a"}, ""},
        {"only a percent", "%", {}, ""},
        {"digits without suffix", "%0", {"a"}, ""},
        {"colon without s", "%0:", {"a"}, ""},
        {"valid placeholder before lone percent", "a %0:s b %", {"a"}, ""},
        {"odd percent run", "%%%", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            format_with(c.format, c.args);
            // This records a failure without throwing, so the remaining cases still run.
            ADD_FAILURE() << "no exception for \"" << c.format << "\"";
        } catch (const libstringutils::format_string_error& e) {
            EXPECT_STREQ(e.what(), "Malformed placeholder in format string.");
        }
    }
}

TEST(string_format, index_without_argument_names_the_digits_as_written) {
    // The message repeats the digits, not the parsed number: "%007:s" is reported as 007. In "%5:s
    // %" the index fault stands before the lone percent sign and is therefore the one reported.
    const std::vector<format_case> cases{
        {"one past two arguments", "%2:s", {"a", "b"}, "Index 2 is too high for argument list."},
        {"leading zeros kept", "%007:s", {"a"}, "Index 007 is too high for argument list."},
        {"no arguments", "%0:s", {}, "Index 0 is too high for argument list."},
        {"two digits", "%12:s", {"a", "b", "c"}, "Index 12 is too high for argument list."},
        {"first fault wins", "%5:s %", {"a"}, "Index 5 is too high for argument list."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            format_with(c.format, c.args);
            ADD_FAILURE() << "no exception for \"" << c.format << "\"";
        } catch (const libstringutils::placeholder_index_not_in_arguments& e) {
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
    }
}

TEST(string_format, first_fault_from_the_left_decides) {
    // The reverse of the "first fault wins" case above: here the lone percent sign comes first, so
    // the index 5 is never reported.
    EXPECT_THROW(libstringutils::string_format("% %5:s"), libstringutils::format_string_error);
}

TEST(string_format, no_arguments_still_turns_double_percent_into_one) {
    EXPECT_EQ(libstringutils::string_format("100%%"), "100%");
    EXPECT_THROW(libstringutils::string_format("%1:s"), libstringutils::placeholder_index_not_in_arguments);
}

TEST(string_format, index_beyond_long_raises_out_of_range) {
    // The number does not fit into 64 bits, so it fails in the conversion, before it could be
    // compared with the argument count. Callers that catch just the library's own exceptions will
    // not catch this one.
    EXPECT_THROW(libstringutils::string_format("%99999999999999999999999:s", "a"), std::out_of_range);
}

TEST(string_format, accepts_strings_c_strings_and_character_arrays) {
    const std::string text = "s";
    const char* c_text = "c";
    // A character array is read up to its first NUL, so this one counts as "ar" and the x behind
    // it must not appear.
    const char array[] = {'a', 'r', '\0', 'x', '\0'};
    EXPECT_EQ(libstringutils::string_format("%0:s%1:s%2:s", text, c_text, array), "scar");
}

// A null C string used to be read as a string: undefined behaviour.
TEST(string_format, null_c_string_is_refused) {
    const char* null_text = nullptr;
    EXPECT_THROW(libstringutils::string_format("%0:s", null_text), std::invalid_argument);
    // The null pointer is refused although no placeholder uses it: arguments are checked whether
    // or not they are needed.
    EXPECT_THROW(libstringutils::string_format("no placeholder", "a", null_text), std::invalid_argument);
}

// The scanner must not recurse per character (std::regex does) nor be quadratic.
TEST(string_format, handles_long_texts) {
    std::string format;
    std::string expected;
    // Each round adds one placeholder and one double percent sign, 200,000 of each in total, which
    // would show a cost that grows with the number already handled. The million plain characters
    // after the loop test a long run without any percent sign.
    for (int i = 0; i < 200000; ++i) {
        format += "ab%0:s%%";
        expected += "abX%";
    }
    format += std::string(1000000, 'z');
    expected += std::string(1000000, 'z');
    EXPECT_EQ(libstringutils::string_format(format, "X"), expected);
}

TEST(string_format, exceptions_belong_to_the_plain_family_only) {
    try {
        libstringutils::string_format("%");
        FAIL() << "no exception";
    } catch (const libi18n::i18n_exception&) {
        FAIL() << "caught as a translatable exception";
    } catch (const libstringutils::exception& e) {
        // A cast to a pointer gives null on a mismatch instead of throwing, so each base is
        // checked on its own.
        EXPECT_NE(dynamic_cast<const libexception::exception*>(&e), nullptr);
        EXPECT_NE(dynamic_cast<const std::exception*>(&e), nullptr);
    }
}

}  // namespace
