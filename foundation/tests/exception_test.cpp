/*
 * Checks that an exception built on the _exception template returns its message unchanged,
 * whatever its length or bytes, and that a copy owns its text. The stringutils exceptions must
 * also be catchable through the base of their own library and through the root class.
 */
#include <libexception/exception.hpp>
#include <libstringutils/exceptions.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tarvolin::monitoring_modules;

struct plain_error final : libexception::_exception<libexception::exception> {
    using libexception::_exception<libexception::exception>::_exception;
};

TEST(exception, what_is_the_message_byte_for_byte) {
    for (const std::string& text : {std::string(), std::string("x"), std::string("Tab\tand \xC3\xA4 and 100%"),
                                   std::string(5000, 'q')}) {
        SCOPED_TRACE(text.substr(0, 20));
        const plain_error e(text);
        EXPECT_EQ(std::string(e.what()), text);
    }
}

TEST(exception, copy_keeps_the_message) {
    const plain_error original("copied text that does not fit a small buffer");
    const plain_error copy = original;
    EXPECT_STREQ(copy.what(), original.what());
    // This compares addresses, not texts: a copy that shared the buffer would pass the line above
    // and fail here.
    EXPECT_NE(copy.what(), original.what());
}

TEST(exception, stringutils_exceptions_are_caught_through_their_bases) {
    // Returns the message as a std::string, because the pointer from what() must not be used once
    // the handler has ended and the exception is gone.
    auto caught_as_base = [](auto&& thrower) {
        try {
            thrower();
        } catch (const libstringutils::exception& e) {
            return std::string(e.what());
        }
        return std::string("not caught");
    };
    EXPECT_EQ(caught_as_base([] { throw libstringutils::format_string_error("m"); }), "m");
    EXPECT_EQ(caught_as_base([] { throw libstringutils::placeholder_index_not_in_arguments("n"); }), "n");
    try {
        throw libstringutils::format_string_error("root");
    } catch (const libexception::exception& e) {
        EXPECT_STREQ(e.what(), "root");
    }
}

}  // namespace
