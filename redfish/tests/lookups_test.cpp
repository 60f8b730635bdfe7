/*
 * Pins down the two lookup types, which turn a Redfish text into a number and, for health, into a
 * display text. The tests enter the types from both sides: reverse_lookup takes a text, the
 * constructor takes a number, and both must refuse what they do not know with an error that lists
 * the valid choices. The expected numbers are written out instead of being taken from the
 * enumerators, so a renumbering shows up. A last test compares the message catalog with the code.
 */
#include "../src/lookups/lookup_health.hpp"
#include <redfish/lookups/lookup_powerstate.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <libzorihelper/exceptions.hpp>
#include <redfish/i18n_strings.hpp>

namespace {

namespace mm = tarvolin::monitoring_modules;
using mm::redfish::lookups::lookup_health;
using mm::redfish::lookups::lookup_powerstate;
namespace zx = mm::libzorihelper::utils::exceptions;

TEST(lookup_health, redfish_texts_map_exactly_to_values_and_display_texts) {
    struct row {
        std::string redfish_text;
        std::int64_t value;
        std::string display;
    };
    const std::vector<row> rows{
        {"Critical", 0, "Critical"}, {"Warning", 1, "Warning"}, {"OK", 2, "OK"}, {"Offline", 3, "Offline / Absent"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.redfish_text);
        const auto health = lookup_health::reverse_lookup(r.redfish_text);
        EXPECT_EQ(health.value, r.value);
        // Offline is the row where the two texts differ: it is read as Offline and shown as
        // Offline / Absent.
        EXPECT_EQ(health.display(), r.display);
    }
    // The loop would miss an entry that the code has and the table lacks; comparing the sizes
    // catches it.
    EXPECT_EQ(lookup_health::reverse_lookups().size(), rows.size());
}

TEST(lookup_health, unknown_texts_fail_with_the_sorted_list_of_known_ones) {
    // Matching is exact: another case, a blank on either side and the empty text are refused,
    // although OK itself is known.
    for (const std::string text : {"Ok", "ok", "", " OK", "OK ", "Degraded"}) {
        SCOPED_TRACE(text);
        try {
            lookup_health::reverse_lookup(text);
            ADD_FAILURE() << "nothing raised";
        } catch (const zx::invalid_reverse_lookup_value& e) {
            // Commas separate the arguments of a transport form, so those inside the list of known
            // texts are escaped and the list stays one argument. The text under test goes through
            // zoritext_escape for the same reason.
            EXPECT_EQ(e.i18n_what().transport_form, "#:libzorihelper.error.invalid_reverse_lookup_value[" +
                                                        mm::libi18n::zoritext_escape(text) +
                                                        ",Critical\\, OK\\, Offline\\, Warning]");
        }
    }
}

TEST(lookup_health, values_outside_the_range_are_refused) {
    for (const std::int64_t v : {std::int64_t{-1}, std::int64_t{4}, std::int64_t{1000},
                                 std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
        SCOPED_TRACE(v);
        try {
            // static_cast does not check whether an enumerator has this number, so the constructor
            // is what must refuse it.
            lookup_health{static_cast<lookup_health::values>(v)};
            ADD_FAILURE() << "nothing raised";
        } catch (const zx::invalid_lookup_value& e) {
            EXPECT_EQ(e.i18n_what().transport_form, "#:libzorihelper.error.invalid_lookup_value[" + std::to_string(v) +
                                                        ",critical (0)\\, warning (1)\\, ok (2)\\, offline (3)]");
        }
    }
    // The highest number of the range is still accepted, right beside the refused 4.
    EXPECT_EQ(lookup_health{lookup_health::offline}.value, 3);
}

TEST(lookup_powerstate, redfish_texts_map_exactly_to_values) {
    struct row {
        std::string redfish_text;
        std::int64_t value;
    };
    // Numbering starts at -1 here, and Unknown is a regular text of this lookup. For lookup_health
    // -1 is out of range.
    const std::vector<row> rows{{"Unknown", -1}, {"Off", 0}, {"On", 1}, {"PoweringOff", 2}, {"PoweringOn", 3}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.redfish_text);
        EXPECT_EQ(lookup_powerstate::reverse_lookup(r.redfish_text).value, r.value);
    }
    EXPECT_EQ(lookup_powerstate::reverse_lookups().size(), rows.size());
    try {
        // Offline is known to lookup_health but not to this type. The list in the message is
        // sorted by text and not by number: Unknown has the lowest number, -1, and comes last.
        lookup_powerstate::reverse_lookup("Offline");
        ADD_FAILURE() << "nothing raised";
    } catch (const zx::invalid_reverse_lookup_value& e) {
        EXPECT_STREQ(e.what(),
                     "The following reverse lookup value is invalid: Offline. Valid reverse lookup values are: "
                     "Off, On, PoweringOff, PoweringOn, Unknown");
    }
}

TEST(lookup_powerstate, values_outside_the_range_are_refused) {
    // The extremes of the underlying type are refused without overflowing the range test.
    for (const std::int64_t v : {std::int64_t{-2}, std::int64_t{4}, std::numeric_limits<std::int64_t>::max(),
                                 std::numeric_limits<std::int64_t>::min()}) {
        SCOPED_TRACE(v);
        try {
            // -2 and 4 are the direct neighbours of the valid range, so a bound that is off by one
            // would let one of them through and reach the failure below.
            lookup_powerstate{static_cast<lookup_powerstate::values>(v)};
            ADD_FAILURE() << "nothing raised";
        } catch (const zx::invalid_lookup_value& e) {
            EXPECT_EQ(std::string{e.what()}, "The following lookup value is invalid: " + std::to_string(v) +
                                                 ". Valid lookup values are: unknown (-1), off (0), on (1), "
                                                 "powering_off (2), powering_on (3)");
        }
    }
    // The inner side of both bounds: -1 and 3 themselves must pass, and the number must come back
    // unchanged.
    for (std::int64_t v = -1; v <= 3; ++v) {
        EXPECT_EQ(lookup_powerstate{static_cast<lookup_powerstate::values>(v)}.value, v);
    }
}

// The catalog's display texts of the lookup values agree with the code value for value.
TEST(lookups, the_catalog_names_every_value_as_the_code_does) {
    namespace cat = mm::redfish::i18n_strings;
    // Catalog text first, code text second. The catalog constants carry the number in their names,
    // so a row must pair a constant with the enumerator of that number, such as 3 with offline.
    const std::vector<std::pair<std::string, std::string>> health{
        {cat::lookup_lookup_health_0.english_text, lookup_health{lookup_health::critical}.display()},
        {cat::lookup_lookup_health_1.english_text, lookup_health{lookup_health::warning}.display()},
        {cat::lookup_lookup_health_2.english_text, lookup_health{lookup_health::ok}.display()},
        {cat::lookup_lookup_health_3.english_text, lookup_health{lookup_health::offline}.display()},
    };
    for (const auto& [catalog, code] : health) {
        EXPECT_EQ(catalog, code);
    }
    // A C++ identifier cannot hold a minus sign, so the constant ends in neg1 while its key keeps
    // -1.
    EXPECT_EQ(cat::lookup_lookup_powerstate_neg1.key, "lookup.lookup_powerstate.-1");
}

}  // namespace
