/*
 * Raises each parser exception from a shared table and checks two things about it: the texts it
 * carries and the base types it can be caught as. Each entry holds a callable that throws, and
 * both tests run it afresh for every check. The texts come in two forms, a transport form with a
 * key and escaped arguments, and the finished English sentence.
 */
#include <libjsonparser/exceptions.hpp>
#include <libparser/exceptions.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace tarvolin::monitoring_modules::libjsonparser {
namespace {

struct exception_case {
    std::string name;
    std::function<void()> raise;
    std::string transport_form;
    std::string english_text;
    // True when a handler for this library's own exceptions::exception must catch it, false for
    // those that come from libparser alone.
    bool json_family;
};

// Must stay above cases, whose initializer reads it: globals in one file are set up in the order
// they are defined.
const std::string generic_text =
    "An error occurred. For more information, check the \\Logs\\sensors subfolder of the VOTH data "
    "directory on the probe system. If you have not enabled debug options, activate Store result "
    "under Debug Options in the settings of the sensor, rescan, and check the \\Logs\\sensors "
    "subfolder of the VOTH data directory on the probe system. ";

// Within the brackets of the transport form, arguments are separated by commas, and colons and
// square brackets inside an argument get a backslash. So "bad: [x]" travels as bad\: \[x\], while
// the English text keeps it unescaped.
const std::vector<exception_case> cases{
    {"empty_result", [] { throw libparser::exceptions::empty_result(std::string("Manufacturer")); },
     "#:libparser.error.empty_result[Manufacturer]", "The queried field \"Manufacturer\" is empty.",
     false},
    {"unexpected_type_error", [] { throw libparser::exceptions::unexpected_type_error("bool"); },
     "#:libparser.error.unexpected_type[bool]",
     "The received value has an unexpected data type. bool", false},
    {"exception", [] { throw exceptions::exception("NOT YET IMPLEMENTED"); },
     "#:libi18n.error.generic[NOT YET IMPLEMENTED]", generic_text + "NOT YET IMPLEMENTED", true},
    {"parse_error", [] { throw exceptions::parse_error(std::string("bad: [x]")); },
     "#:libjsonparser.error.parse[bad\\: \\[x\\]]",
     "The received JSON data could not be parsed. bad: [x]", true},
    {"query_error", [] { throw exceptions::query_error("Index exceeds array size"); },
     "#:libjsonparser.error.query[Index exceeds array size]",
     "The provided JSONPath is incorrect. Index exceeds array size", true},
    {"unexpected_array_error", [] { throw exceptions::unexpected_array_error("Array size is: 3"); },
     "#:libjsonparser.error.unexpected_array[Array size is\\: 3]",
     "The received value is an array instead of a single value. Array size is: 3", true},
    {"conversion_error",
     [] {
         // One argument is a C string and the other a std::string, so the constructor is exercised
         // with mixed argument types.
         const char* text = "12a4x";
         throw exceptions::conversion_error(text, std::string("integer"));
     },
     "#:libjsonparser.error.conversion[12a4x,integer]", "'12a4x' could not be converted to 'integer'.",
     true},
    {"invalid_content_type", [] { throw exceptions::invalid_content_type("Application/JSON"); },
     "#:libjsonparser.error.invalid_content_type[Application/JSON]",
     "Invalid Content-Type: REST response did return unsupported Content-Type 'Application/JSON'.",
     true},
};

// Calls raise once and tells whether a handler for Handler would take what it throws, derived
// types included. A callable that throws nothing also gives false.
template <class Handler>
bool caught_by(const std::function<void()>& raise) {
    try {
        raise();
    } catch (const Handler&) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

TEST(parser_exceptions, carry_their_own_entry_and_arguments) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            // Without this, an entry that throws nothing would pass unnoticed, since the checks
            // sit in the handler.
            ADD_FAILURE() << "nothing raised";
        } catch (const libi18n::i18n_exception& error) {
            EXPECT_EQ(error.i18n_what().transport_form, c.transport_form);
            EXPECT_EQ(error.i18n_what().english_text, c.english_text);
            EXPECT_EQ(error.what(), c.english_text);
        }
    }
}

TEST(parser_exceptions, families) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(caught_by<libi18n::i18n_exception>(c.raise));
        EXPECT_TRUE(caught_by<libparser::exceptions::exception>(c.raise));
        // Compares in both directions, so an exception that wrongly joins the JSON family fails
        // just like one that has left it.
        EXPECT_EQ(caught_by<exceptions::exception>(c.raise), c.json_family);
        // The fallback of get_value_string_or catches exactly these two.
        EXPECT_EQ(caught_by<libparser::exceptions::empty_result>(c.raise), c.name == "empty_result");
        EXPECT_EQ(caught_by<libparser::exceptions::unexpected_type_error>(c.raise),
                  c.name == "unexpected_type_error");
    }
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::libjsonparser
