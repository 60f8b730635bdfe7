/*
 * Checks the messages and the type relations of the Redfish exception classes. One table pairs a
 * throwing function with the two texts expected for it: the transport form, which is a key with
 * its arguments, and the English sentence. Two tests walk that table, the first comparing texts,
 * the second trying catch clauses of different types; a third works on a copy without the table.
 * Since a case throws anew at each call, the tests share no state but the constant table.
 */
#include <redfish/exceptions.hpp>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <libparser/exceptions.hpp>
#include <libresthelper/exceptions.hpp>

namespace rex = tarvolin::monitoring_modules::redfish::exceptions;
namespace libi18n = tarvolin::monitoring_modules::libi18n;

namespace {

// raise holds the throw itself rather than a ready exception object, so the concrete class is what
// gets thrown and a case can be raised several times.
struct raise_case {
    std::string name;
    std::function<void()> raise;
    std::string transport_form;
    std::string english_text;
};

const std::vector<raise_case>& raise_cases() {
    // Built at the first call and kept afterwards, so the returned reference stays valid. Special
    // characters are escaped in the transport form alone: the ID PSU:1 becomes PSU\:1 between the
    // brackets but stays PSU:1 in the sentence.
    static const std::vector<raise_case> cases{
        {"no_chassis_service_found", [] { throw rex::no_chassis_service_found(); },
         "#:error.no_chassis_service_found[]", "The Chassis service was not found in the root of the Redfish service."},
        {"no_chassis_found", [] { throw rex::no_chassis_found(); }, "#:error.no_chassis_found[]",
         "No chassis were found."},
        {"no_power_supply_found", [] { throw rex::no_power_supply_found("PSU:1"); },
         "#:error.no_power_supply_found[PSU\\:1]", "No power supply with the ID PSU:1 was found."},
        {"service_not_found_in", [] { throw rex::service_not_found_in("Systems", "Redfish root service"); },
         "#:error.service_not_found_in[Systems,Redfish root service]",
         "No 'Systems' service found in Redfish root service."},
        {"resource_invalid", [] { throw rex::resource_invalid(std::string{"/redfish/v1/a%20b"}); },
         "#:error.resource_invalid[/redfish/v1/a%20b]",
         "The request to the Redfish resource \"/redfish/v1/a%20b\" returned an invalid status. If this persists, "
         "check your Redfish installation and contact the Tarvolin support team."},
        {"no_systems_found", [] { throw rex::no_systems_found(); }, "#:error.no_systems_found[]", "No systems found."},
        // An empty found UUID stays an empty argument: "to" is followed by a blank and the full stop.
        {"uuid_changed", [] { throw rex::uuid_changed("1234", ""); }, "#:error.uuid_changed[1234,]",
         "The universally unique identifier (UUID) of the monitored system has changed from 1234 to . To resolve "
         "this issue, add the sensor anew."},
        {"invalid_health_value", [] { throw rex::invalid_health_value("Offline / Absent"); },
         "#:error.invalid_health_value[Offline / Absent]",
         "Bug: Health value 'Offline / Absent' is not in the HEALTH_TO_CHANNEL map."},
    };
    return cases;
}

TEST(redfish_exceptions, each_class_carries_its_own_key_and_arguments) {
    for (const auto& c : raise_cases()) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            // Reached when raise returns normally. ADD_FAILURE records the failure without leaving
            // the function, so the remaining cases still run.
            ADD_FAILURE() << "nothing raised";
        } catch (const rex::exception& e) {
            EXPECT_EQ(e.i18n_what().transport_form, c.transport_form);
            EXPECT_EQ(e.i18n_what().english_text, c.english_text);
            // A handler that knows just std::exception sees nothing but what(), so that must give
            // the sentence and not the transport form.
            EXPECT_EQ(std::string{e.what()}, c.english_text);
        }
    }
}

TEST(redfish_exceptions, each_class_is_caught_as_a_translatable_exception_and_by_no_other_family) {
    for (const auto& c : raise_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.raise(), libi18n::i18n_exception);
        EXPECT_THROW(c.raise(), std::exception);
        // Handlers are tried from top to bottom, so the foreign families stand before
        // rex::exception: a class that also derived from one of them would land there and be
        // reported.
        try {
            c.raise();
        } catch (const tarvolin::monitoring_modules::libparser::exceptions::exception&) {
            ADD_FAILURE() << "caught as a parser error";
        } catch (const tarvolin::monitoring_modules::libresthelper::exceptions::exception&) {
            ADD_FAILURE() << "caught as a REST error";
        } catch (const rex::exception&) {
        }
    }
}

// The raising constructor must not stand in for the copy constructor.
TEST(redfish_exceptions, a_copy_keeps_the_message) {
    const rex::uuid_changed original("a", "b");
    const rex::uuid_changed copy{original};
    EXPECT_EQ(copy.i18n_what(), original.i18n_what());
}

}  // namespace
