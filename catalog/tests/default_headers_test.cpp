/*
 * Compares each predefined header of libresthelper with the literal name and value it must have.
 * The cases form a table that one loop walks, so a new header needs just one more row.
 */
#include <libresthelper/default_headers.hpp>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules::libresthelper;

TEST(default_headers, hold_the_exact_names_and_values) {
    // The member actual is a reference to the header object itself, which has to outlive the
    // table; name serves only to label a failure.
    struct header_case {
        std::string name;
        const std::pair<std::string, std::string>& actual;
        std::pair<std::string, std::string> expected;
    };
    const std::vector<header_case> cases{
        {"accept_application_json", default_headers::accept_application_json, {"Accept", "application/json"}},
        {"accept_application_xml", default_headers::accept_application_xml, {"Accept", "application/xml"}},
        {"accept_charset_utf8", default_headers::accept_charset_utf8, {"Accept-Charset", "utf-8"}},
        {"content_type_application_x_www_form_urlencoded",
         default_headers::content_type_application_x_www_form_urlencoded,
         {"Content-Type", "application/x-www-form-urlencoded"}},
        {"content_type_application_json", default_headers::content_type_application_json,
         {"Content-Type", "application/json; charset=utf-8"}},
        {"content_type_application_xml", default_headers::content_type_application_xml,
         {"Content-Type", "application/xml; charset=utf-8"}},
        {"keepalive30_1000", default_headers::keepalive30_1000, {"Keep-Alive", "timeout=30, max=1000"}},
    };
    // EXPECT_EQ on the pairs checks name and value together, including case and spacing, so
    // "utf-8" and "UTF-8" would differ.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

}  // namespace
