/*
 * Checks the wording and the inheritance of the framework's exceptions. A table of maker functions
 * yields one error per row, and its English text and transport form are compared with literal
 * strings, so a changed text or argument order shows up as a failing row. The two lookup structs
 * supply the names and values that the invalid-lookup errors list. The last test throws concrete
 * errors through caught_by and asks which handler types receive them.
 */
#include <libzorihelper/enum_names.hpp>
#include <libzorihelper/exceptions.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules;
namespace exceptions = libzorihelper::utils::exceptions;
using libzorihelper::utils::enum_name;

// Lookup types shaped like the module's health and power-state lookups.
struct health_lookup {
    enum class values : std::int64_t { critical = 0, warning = 1, ok = 2, offline = 3 };
    static constexpr std::array<enum_name<values>, 4> value_names{{
        {values::critical, "critical"},
        {values::warning, "warning"},
        {values::ok, "ok"},
        {values::offline, "offline"},
    }};
    // std::map sorts its keys by character code, so the order written here does not matter:
    // iteration gives Critical, OK, Offline, Warning. OK comes before Offline because an
    // upper-case 'K' sorts before a lower-case 'f' in ASCII.
    static std::map<std::string, values> reverse_lookups() {
        return {{"Critical", values::critical}, {"Warning", values::warning}, {"OK", values::ok},
                {"Offline", values::offline}};
    }
};

struct powerstate_lookup {
    enum class values : std::int64_t { unknown = -1, off = 0, on = 1, powering_off = 2, powering_on = 3 };
    static constexpr std::array<enum_name<values>, 5> value_names{{
        {values::unknown, "unknown"},
        {values::off, "off"},
        {values::on, "on"},
        {values::powering_off, "powering_off"},
        {values::powering_on, "powering_on"},
    }};
    // These keys are spelled differently from value_names, PoweringOff against powering_off, so an
    // expected text shows which of the two tables its list was built from.
    static std::map<std::string, values> reverse_lookups() {
        return {{"Unknown", values::unknown}, {"Off", values::off}, {"On", values::on},
                {"PoweringOff", values::powering_off}, {"PoweringOn", values::powering_on}};
    }
};

// One row of the table. The maker returns the base type by value, so the concrete exception is
// sliced on return; the texts must therefore be held by i18n_exception itself for the comparisons
// to succeed.
struct text_case {
    const char* name;
    std::function<libi18n::i18n_exception()> make;
    std::string english;
    // The catalog key, then the arguments in brackets, separated by commas. A comma inside an
    // argument is escaped with a backslash, so [yes,logging] holds two arguments while a list of
    // names stays one. An error without arguments keeps its empty brackets.
    std::string transport;
};

// The inputs include awkward arguments: an empty text leaves an empty place before the first
// comma, " on" keeps its leading space, and -2 and 4 lie just outside the ranges of their enums.
TEST(framework_exceptions, carry_their_catalog_texts) {
    const std::vector<text_case> cases{
        {"instance_not_available", [] { return exceptions::instance_not_available("St6vectorIiSaIiEE"); },
         "The instance store can't find an instance with type St6vectorIiSaIiEE.",
         "#:libzorihelper.error.instance_not_available[St6vectorIiSaIiEE]"},
        {"factory_not_available", [] { return exceptions::factory_not_available("F"); },
         "The factory store can't find a factory with type F.", "#:libzorihelper.error.factory_not_available[F]"},
        {"already_contains_instance", [] { return exceptions::already_contains_instance("T"); },
         "The instance store already contains an instance with type T.",
         "#:libzorihelper.error.already_contains_instance[T]"},
        {"already_contains_factory", [] { return exceptions::already_contains_factory("F"); },
         "The factory store already contains a factory with type F.",
         "#:libzorihelper.error.already_contains_factory[F]"},
        {"instance_not_available_key", [] { return exceptions::instance_not_available_key("T", "K"); },
         "The instance store can't find an instance with type T and key K.",
         "#:libzorihelper.error.instance_not_available_key[T,K]"},
        {"already_contains_instance_key", [] { return exceptions::already_contains_instance_key("T", "K"); },
         "The instance store already contains an instance with type T and key K.",
         "#:libzorihelper.error.already_contains_instance_key[T,K]"},
        {"channel_map_not_initialized", [] { return exceptions::channel_map_not_initialized(); },
         "Channel map is not initialized.", "#:libzorihelper.error.channel_map_not_initialized[]"},
        {"setting_not_available", [] { return exceptions::setting_not_available(std::string("a.b.c")); },
         "The setting \"a.b.c\" was not available.", "#:libzorihelper.error.setting_not_available[a.b.c]"},
        {"setting_selection_parse_error",
         [] { return exceptions::setting_selection_parse_error(std::string("yes"), "logging"); },
         "Value \"yes\" could not be parsed into selection type \"logging\".",
         "#:libzorihelper.error.setting_selection_parse_error[yes,logging]"},
        {"reverse lookup of health",
         [] { return exceptions::invalid_reverse_lookup_value::make<health_lookup>("Degraded"); },
         "The following reverse lookup value is invalid: Degraded. Valid reverse lookup values are: Critical, OK, "
         "Offline, Warning",
         "#:libzorihelper.error.invalid_reverse_lookup_value[Degraded,Critical\\, OK\\, Offline\\, Warning]"},
        {"reverse lookup of an empty text",
         [] { return exceptions::invalid_reverse_lookup_value::make<health_lookup>(""); },
         "The following reverse lookup value is invalid: . Valid reverse lookup values are: Critical, OK, "
         "Offline, Warning",
         "#:libzorihelper.error.invalid_reverse_lookup_value[,Critical\\, OK\\, Offline\\, Warning]"},
        {"reverse lookup of power state",
         [] { return exceptions::invalid_reverse_lookup_value::make<powerstate_lookup>(" on"); },
         "The following reverse lookup value is invalid:  on. Valid reverse lookup values are: Off, On, "
         "PoweringOff, PoweringOn, Unknown",
         "#:libzorihelper.error.invalid_reverse_lookup_value[ on,Off\\, On\\, PoweringOff\\, PoweringOn\\, "
         "Unknown]"},
        {"lookup of power state", [] { return exceptions::invalid_lookup_value::make<powerstate_lookup>(-2); },
         "The following lookup value is invalid: -2. Valid lookup values are: unknown (-1), off (0), on (1), "
         "powering_off (2), powering_on (3)",
         "#:libzorihelper.error.invalid_lookup_value[-2,unknown (-1)\\, off (0)\\, on (1)\\, powering_off (2)\\, "
         "powering_on (3)]"},
        {"lookup of health", [] { return exceptions::invalid_lookup_value::make<health_lookup>(4); },
         "The following lookup value is invalid: 4. Valid lookup values are: critical (0), warning (1), ok (2), "
         "offline (3)",
         "#:libzorihelper.error.invalid_lookup_value[4,critical (0)\\, warning (1)\\, ok (2)\\, offline (3)]"},
    };
    for (const auto& test : cases) {
        // All rows share the same three checks, so the trace is what tells which row failed.
        SCOPED_TRACE(test.name);
        const auto error = test.make();
        EXPECT_EQ(error.what(), test.english);
        EXPECT_EQ(error.i18n_what().english_text, test.english);
        EXPECT_EQ(error.i18n_what().transport_form, test.transport);
    }
}

// Tests the joined list on its own, without the sentence around it. The order follows the sorted
// map and not the enum: Warning is 1 in health_lookup yet comes last.
TEST(framework_exceptions, list_the_reverse_values_in_map_order) {
    EXPECT_EQ(exceptions::list_possible_reverse_values<health_lookup>(), "Critical, OK, Offline, Warning");
    EXPECT_EQ(exceptions::list_possible_reverse_values<powerstate_lookup>(), "Off, On, PoweringOff, PoweringOn, Unknown");
}

// Tells whether a handler for Handler receives an Error. Error is deduced from the argument's
// static type and the throw copies exactly that type, so callers must pass the concrete exception;
// through a base reference the derived part would be lost and the answer would be about the base.
template <class Handler, class Error>
bool caught_by(const Error& error) {
    try {
        throw error;
    } catch (const Handler&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Every error is also asked about a branch it must not belong to, because matches alone would
// still pass if all errors shared one wide base.
TEST(framework_exceptions, form_their_family_tree) {
    const exceptions::channel_map_not_initialized no_map;
    EXPECT_TRUE(caught_by<exceptions::initialization_error>(no_map));
    EXPECT_TRUE(caught_by<exceptions::exception>(no_map));
    EXPECT_FALSE(caught_by<exceptions::service_container_error>(no_map));

    const exceptions::instance_not_available_key no_instance("T", "K");
    EXPECT_TRUE(caught_by<exceptions::service_container_error>(no_instance));
    EXPECT_FALSE(caught_by<exceptions::initialization_error>(no_instance));

    const exceptions::setting_not_available no_setting("host");
    EXPECT_TRUE(caught_by<exceptions::exception>(no_setting));
    EXPECT_FALSE(caught_by<exceptions::service_container_error>(no_setting));

    // The lookup errors stand outside exceptions::exception: a handler for that type lets them
    // pass, and code that wants them too must catch i18n_exception or a wider type.
    const auto bad_value = exceptions::invalid_lookup_value::make<health_lookup>(7);
    EXPECT_FALSE(caught_by<exceptions::exception>(bad_value));
    EXPECT_FALSE(caught_by<exceptions::service_container_error>(bad_value));
    EXPECT_TRUE(caught_by<libi18n::i18n_exception>(bad_value));
    EXPECT_TRUE(caught_by<libexception::exception>(bad_value));
    EXPECT_TRUE(caught_by<std::exception>(bad_value));

    const auto bad_text = exceptions::invalid_reverse_lookup_value::make<health_lookup>("x");
    EXPECT_FALSE(caught_by<exceptions::exception>(bad_text));
    EXPECT_TRUE(caught_by<libi18n::i18n_exception>(bad_text));
}

}  // namespace
