/*
 * Exercises reading a health from a JSON document and wording the message for a failed drive. The
 * tests parse a small literal document, pass it on with a recording log and then look at the
 * result, the exception and the logged lines together. get_health_status treats one field and
 * rethrows when it is missing, while get_first_health_status goes through a list and moves on to
 * the next field instead. The log belongs to the fixture, so a test that runs several cases clears
 * it between them; otherwise the line counts would add up.
 */
#include "../src/health_status.hpp"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <libjsonparser/parser_factories.hpp>
#include <libparser/exceptions.hpp>

#include "support/recording_log.hpp"

namespace {

namespace mm = tarvolin::monitoring_modules;
namespace rf = mm::redfish;
using rf::lookups::lookup_health;
using rf::testing::recording_log;

// Parses anew at every call, so no case depends on what an earlier one read. The tests name
// members by dotted paths such as Status.Health.
std::shared_ptr<mm::libparser::parser_interface> document(const std::string& json) {
    return mm::libjsonparser::create_jsonpointer_parser(json);
}

// Status.Health holds the one recognised text, so a result of warning proves that this member was
// read, whereas offline and critical come from the fallbacks.
constexpr auto STATUS = R"({"Status": {"Health": "Warning", "State": "Enabled", "Odd": "Unknown", "Null": null,
    "Empty": "", "Nested": {"a": 1}}, "Number": 2})";

class health_status_test : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no test sees the lines of another.
    std::shared_ptr<recording_log> log = std::make_shared<recording_log>();
};

TEST_F(health_status_test, a_recognised_text_gives_its_value_silently) {
    EXPECT_EQ(rf::get_health_status("Status.Health", document(STATUS), log).value, lookup_health::warning);
    // The same read through a unique_ptr, which has to be accepted just as the shared_ptr is.
    std::unique_ptr<mm::libparser::parser_interface> owned = mm::libjsonparser::create_jsonpointer_parser(STATUS);
    EXPECT_EQ(rf::get_health_status("Status.Health", owned, log).value, lookup_health::warning);
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(health_status_test, a_null_document_is_critical_without_a_read) {
    // An empty pointer of either kind gives critical, not offline as an unknown text does, and
    // leaves no log line.
    EXPECT_EQ(rf::get_health_status("Status.Health", std::shared_ptr<mm::libparser::parser_interface>{}, log).value,
              lookup_health::critical);
    EXPECT_EQ(rf::get_health_status("Status.Health", std::unique_ptr<mm::libparser::parser_interface>{}, log).value,
              lookup_health::critical);
    EXPECT_TRUE(log->lines.empty());
}

// Missing and empty members take the missing-field road; JSON null reads as an empty text and
// numbers as their text, both unrecognised.
TEST_F(health_status_test, missing_fields_are_logged_and_rethrown_unknown_ones_count_as_offline) {
    // unknown_text is the text expected inside the log line; it plays no part when missing is
    // true.
    struct field_case {
        std::string field;
        bool missing;
        std::string unknown_text;
    };
    const std::vector<field_case> cases{
        {"Status.HealthRollup", true, ""},
        {"Status.Empty", true, ""},
        {"Status.Odd", false, "Unknown"},
        {"Status.Null", false, ""},
        {"Number", false, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // Without this the check for exactly one line would fail from the second case on.
        log->lines.clear();
        if (c.missing) {
            EXPECT_THROW(rf::get_health_status(c.field, document(STATUS), log), mm::libparser::exceptions::empty_result);
        } else {
            EXPECT_EQ(rf::get_health_status(c.field, document(STATUS), log).value, lookup_health::offline);
        }
        // ASSERT rather than EXPECT, because the lines below index the first entry.
        ASSERT_EQ(log->lines.size(), 1U);
        EXPECT_EQ(log->lines[0].level, mm::liblog::severity::error);
        const auto prefix = "The queried field \"" + c.field + "\"";
        if (c.missing) {
            // The exception's own message follows the prefix, so the field name stands in the line
            // twice.
            EXPECT_EQ(log->lines[0].text,
                      prefix + " is empty: The queried field \"" + c.field + "\" is empty.");
        } else {
            EXPECT_EQ(log->lines[0].text, prefix + " has an unknown value: The following reverse lookup value is invalid: " +
                                              c.unknown_text +
                                              ". Valid reverse lookup values are: Critical, OK, Offline, Warning");
        }
    }
}

TEST_F(health_status_test, a_member_of_the_wrong_kind_passes_unlogged) {
    // The object {"a": 1} cannot be read as a text. The parser's error leaves the function without
    // a log line, unlike a missing field, which is logged before the rethrow.
    EXPECT_THROW(rf::get_health_status("Status.Nested", document(STATUS), log),
                 mm::libparser::exceptions::unexpected_type_error);
    EXPECT_TRUE(log->lines.empty());
}

// Each missing field is logged and passed over; an unknown text ends the search as offline.
TEST_F(health_status_test, the_first_field_that_holds_a_health_decides) {
    // Clears the log before the call, so the size checked afterwards counts the lines of that call
    // alone.
    const auto first = [&](std::initializer_list<const char*> fields) {
        log->lines.clear();
        return rf::get_first_health_status(fields, document(STATUS), log).value;
    };
    // The search stops at the first hit: had Status.Odd been looked up too, it would have left an
    // error line.
    EXPECT_EQ(first({"Status.Health", "Status.Odd"}), lookup_health::warning);
    EXPECT_TRUE(log->lines.empty());
    // Two missing fields leave two log lines, then the third one gives warning.
    EXPECT_EQ(first({"Status.HealthRollup", "Status.Empty", "Status.Health"}), lookup_health::warning);
    EXPECT_EQ(log->lines.size(), 2U);
    // Going on to Status.Health would have given warning, so offline shows that an unknown text is
    // not skipped.
    EXPECT_EQ(first({"Status.Odd", "Status.Health"}), lookup_health::offline);
    EXPECT_EQ(log->lines.size(), 1U);
    // When the list runs out the answer is offline, and the exception of the last missing field
    // does not get out. An empty list ends the same way, with nothing logged.
    EXPECT_EQ(first({"Status.HealthRollup", "Missing"}), lookup_health::offline);
    EXPECT_EQ(log->lines.size(), 2U);
    EXPECT_EQ(first({}), lookup_health::offline);
    EXPECT_TRUE(log->lines.empty());

    const std::unique_ptr<mm::libparser::parser_interface> owned = mm::libjsonparser::create_jsonpointer_parser(STATUS);
    EXPECT_EQ(rf::get_first_health_status({"Status.HealthRollup", "Status.Health"}, owned, log).value,
              lookup_health::warning);
}

TEST(drive_failed, names_the_label_or_the_name_the_serial_and_the_health) {
    struct drive_case {
        std::string name;
        std::string json;
        lookup_health::values health;
        std::string transport_form;
    };
    // The name is taken from the service label, then from Name, and falls back to Unknown; a
    // missing serial number becomes n/a. Members of the wrong kind count as missing, as in the
    // last case, where PhysicalLocation is a text and the serial number an array. The health
    // appears as its display text, so offline reads Offline / Absent.
    const std::vector<drive_case> cases{
        {"label, no serial", R"({"Name": "Disk 1", "PhysicalLocation": {"PartLocation": {"ServiceLabel": "Bay 4"}}})",
         lookup_health::critical, "#:error.drive_failed[Bay 4,n/a,Critical]"},
        {"empty label, no name", R"({"PhysicalLocation": {"PartLocation": {"ServiceLabel": ""}}, "SerialNumber": "S1"})",
         lookup_health::offline, "#:error.drive_failed[Unknown,S1,Offline / Absent]"},
        {"name only", R"({"Name": "Disk: 2"})", lookup_health::warning, "#:error.drive_failed[Disk\\: 2,n/a,Warning]"},
        {"mistyped members", R"({"Name": {"a": 1, "b": 2}, "PhysicalLocation": "Bay 9", "SerialNumber": [1, 2]})",
         lookup_health::critical, "#:error.drive_failed[Unknown,n/a,Critical]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = rf::get_error_drive_failed(document(c.json), lookup_health{c.health});
        EXPECT_EQ(message.transport_form, c.transport_form);
    }
    // The function words whatever health it is given, ok included; it does not judge whether the
    // drive has failed.
    EXPECT_EQ(rf::get_error_drive_failed(document(R"({"Name": "D"})"), lookup_health{lookup_health::ok}).english_text,
              "The status of D with serial number n/a is OK.");
}

}  // namespace
