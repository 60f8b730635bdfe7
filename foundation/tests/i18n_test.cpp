/*
 * Checks how message entries, messages and the exceptions carrying them behave. An entry is called
 * with its arguments and yields a message holding two texts: an escaped transport form built on
 * the key, and plain English. The tests follow that message through copies, through exceptions
 * caught by a base type, and through an allocation failure while it is copied. The entries and
 * exception types at the top are shared by the tests below.
 */
#include <libi18n/i18n_exception.hpp>
#include <libi18n/i18n_msg.hpp>
#include <libi18n/i18n_string.hpp>
#include <libstringutils/text_cut.hpp>
#include <test_peers/allocation_control.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules;

// The template argument is the number of arguments the entry is called with, and %0:s names the
// first of them. A doubled percent sign stands for one in the English text.
const libi18n::i18n_string<0> percent_entry{"test.percent", "100%% done"};
const libi18n::i18n_string<1> header_entry{"libresthelper.error.header_not_found", "Header %0:s not found."};
const libi18n::i18n_string<2> channel_entry{"libzorihelper.error.channel_already_defined",
                                            "Channel with ID %0:s and name %1:s is already defined."};

// An intermediate base, so that header_not_found sits two steps below i18n_exception and the tests
// catch it through more than its direct parent.
struct library_exception : libi18n::_i18n_exception<libi18n::i18n_exception> {
    using libi18n::_i18n_exception<libi18n::i18n_exception>::_i18n_exception;
};
struct header_not_found final : libi18n::_i18n_exception<library_exception> {
    explicit header_not_found(const std::string& name)
        : libi18n::_i18n_exception<library_exception>(header_entry(name)) {}
};

TEST(zoritext_escape, escapes_exactly_the_six_special_characters) {
    struct escape_case {
        std::string name, input, expected;
    };
    // C++ doubles every backslash in these literals: the "each special" row is six characters
    // going in and twelve coming out, one backslash before each.
    const std::vector<escape_case> cases{
        {"empty", "", ""},
        {"plain", "Content-Type", "Content-Type"},
        {"each special", "#,:[\\]", "\\#\\,\\:\\[\\\\\\]"},
        {"comma and colon", "a,b:c", "a\\,b\\:c"},
        {"backslash doubled", "C:\\dir", "C\\:\\\\dir"},
        {"placeholder inside", "%0:s", "%0\\:s"},
        {"others untouched", "%()\"'{}|", "%()\"'{}|"},
        {"utf-8 untouched", "\xF0\x9F\x91\xBB\xC3\xA4", "\xF0\x9F\x91\xBB\xC3\xA4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(libi18n::zoritext_escape(c.input), c.expected);
    }
}

TEST(i18n_string, builds_transport_form_and_english_text) {
    struct message_case {
        std::string name;
        libi18n::i18n_msg actual;
        std::string transport_form, english_text;
    };
    // The transport form is "#:", the key, then the arguments in brackets, separated by commas. No
    // argument and one empty argument both give "[]", while two empty ones give "[,]". Escaping
    // keeps a comma or bracket inside an argument from reading as a separator; the English text
    // takes arguments unescaped, and a placeholder inside an argument is not expanded again.
    const std::vector<message_case> cases{
        {"no arguments", percent_entry(), "#:test.percent[]", "100% done"},
        {"header example", header_entry("Content-Type"), "#:libresthelper.error.header_not_found[Content-Type]",
         "Header Content-Type not found."},
        {"channel example", channel_entry("5", "Load [%]"),
         "#:libzorihelper.error.channel_already_defined[5,Load \\[%\\]]",
         "Channel with ID 5 and name Load [%] is already defined."},
        {"one empty argument", header_entry(""), "#:libresthelper.error.header_not_found[]", "Header  not found."},
        {"two empty arguments", channel_entry("", ""), "#:libzorihelper.error.channel_already_defined[,]",
         "Channel with ID  and name  is already defined."},
        {"escaped only in transport form", header_entry("a,b:c"), "#:libresthelper.error.header_not_found[a\\,b\\:c]",
         "Header a,b:c not found."},
        {"backslash", header_entry("a\\b"), "#:libresthelper.error.header_not_found[a\\\\b]", "Header a\\b not found."},
        {"placeholder in argument", header_entry("%0:s"), "#:libresthelper.error.header_not_found[%0\\:s]",
         "Header %0:s not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual.transport_form, c.transport_form);
        EXPECT_EQ(c.actual.english_text, c.english_text);
        // Converting a message to a string has to give the transport form, not the English text.
        EXPECT_EQ(static_cast<std::string>(c.actual), c.transport_form);
    }
}

TEST(i18n_string, malformed_entry_raises_before_any_message) {
    // Building a malformed entry must not throw, since only the calls below are wrapped in
    // EXPECT_THROW. With one argument index 0 is the only valid one, so %1:s is out of range.
    const libi18n::i18n_string<1> too_high{"test.too_high", "%1:s"};
    const libi18n::i18n_string<0> lone_percent{"test.lone", "50%"};
    EXPECT_THROW(too_high("a"), libstringutils::placeholder_index_not_in_arguments);
    EXPECT_THROW(lone_percent(), libstringutils::format_string_error);
}

// A null C string used to be read as a string: undefined behaviour.
TEST(i18n_string, null_c_string_is_refused) {
    const char* null_text = nullptr;
    EXPECT_THROW(header_entry(null_text), std::invalid_argument);
    EXPECT_THROW(libi18n::i18n_msg::create_untranslated(null_text), std::invalid_argument);
}

TEST(i18n_msg, untranslated_text_stays_as_is) {
    // The second text is full of characters that an argument would have escaped; here both forms
    // must keep them unchanged.
    for (const std::string text : {"OK", "a#b,c[d]", ""}) {
        SCOPED_TRACE(text);
        const auto from_c_string = libi18n::i18n_msg::create_untranslated(text.c_str());
        const auto from_string = libi18n::i18n_msg::create_untranslated(text);
        const libi18n::i18n_msg constructed(text);
        for (const auto& m : {from_c_string, from_string, constructed}) {
            EXPECT_EQ(m.transport_form, text);
            EXPECT_EQ(m.english_text, text);
        }
    }
}

TEST(i18n_msg, copy_is_independent_of_its_source) {
    // The name is long enough that its strings need heap memory. A copy that merely pointed at the
    // source's buffers would be left dangling by the reset below.
    auto source = std::make_unique<libi18n::i18n_msg>(header_entry("X-Long-Header-Name-Beyond-Small-Buffers"));
    const libi18n::i18n_msg copy = *source;
    source.reset();
    EXPECT_EQ(copy.english_text, "Header X-Long-Header-Name-Beyond-Small-Buffers not found.");
    EXPECT_EQ(copy.transport_form, "#:libresthelper.error.header_not_found[X-Long-Header-Name-Beyond-Small-Buffers]");
}

TEST(i18n_exception, carries_english_text_and_message) {
    try {
        // Thrown as the most derived type and caught by reference to the base, so what() and
        // i18n_what() are reached without slicing the exception.
        throw header_not_found("Content-Type");
    } catch (const libi18n::i18n_exception& e) {
        EXPECT_STREQ(e.what(), "Header Content-Type not found.");
        const libi18n::i18n_msg message = e.i18n_what();
        EXPECT_EQ(message.transport_form, "#:libresthelper.error.header_not_found[Content-Type]");
        EXPECT_EQ(message.english_text, "Header Content-Type not found.");
    }
    // Code that knows nothing of messages and catches std::exception must still get the English
    // text.
    try {
        throw header_not_found("Content-Type");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Header Content-Type not found.");
    }
}

TEST(i18n_exception, copy_survives_the_original) {
    // The original lives on the heap so that it can be destroyed before the copy is read.
    auto original = std::make_unique<header_not_found>("Accept");
    const header_not_found copy = *original;
    original.reset();
    EXPECT_STREQ(copy.what(), "Header Accept not found.");
    EXPECT_EQ(copy.i18n_what().transport_form, "#:libresthelper.error.header_not_found[Accept]");
}

// The message is copied; where memory has run out that fails as a bad_alloc the caller can answer,
// not by ending the process.
TEST(i18n_exception, a_message_that_cannot_be_copied_raises_bad_alloc) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for operator new";
#endif
    // Built before failures are switched on, so that the only allocation left to fail is the one
    // made by copying the message in i18n_what().
    const header_not_found error{"Accept"};
    test_peers::fail_allocations(1);
    bool raised = false;
    try {
        static_cast<void>(error.i18n_what());
    } catch (const std::bad_alloc&) {
        raised = true;
    }
    // Failures end before the expectation runs, because the test framework may itself need memory
    // to report a result.
    test_peers::stop_failing_allocations();
    EXPECT_TRUE(raised);
}

}  // namespace

namespace {

TEST(i18n_string, quotes_an_argument_only_up_to_a_few_kib_in_both_texts) {
    // 10,000,012 bytes in all, each one ASCII, so the cut never has to step back over a
    // continuation byte and the size expected below is exact.
    const std::string path = "/redfish/v1/" + std::string(10'000'000, 'x');
    const auto message = header_entry(path);
    const auto quoted = libstringutils::cut_text(path);
    EXPECT_EQ(quoted.size(), libstringutils::MAX_QUOTED_TEXT_BYTES + libstringutils::CUT_MARK.size());
    EXPECT_EQ(message.english_text, "Header " + quoted + " not found.");
    // The quoted text appears here unescaped, which holds only while the mark contains none of the
    // six special characters.
    EXPECT_EQ(message.transport_form, "#:libresthelper.error.header_not_found[" + quoted + "]");
    // Arguments within the limit stay whole.
    const std::string limit(libstringutils::MAX_QUOTED_TEXT_BYTES, 'y');
    // A text of exactly the limit is not cut, because cut_text shortens only what is longer.
    EXPECT_EQ(header_entry(limit).english_text, "Header " + limit + " not found.");
}

}  // namespace
