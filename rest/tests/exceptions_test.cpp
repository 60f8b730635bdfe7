/*
 * Checks the exception classes through one table. Each row throws one exception, which is caught
 * through the common base by const reference, so its dynamic type survives. The test then compares
 * its transport form, its English text and the parent classes it can be caught as. These parents
 * matter to handlers that catch a whole group, such as request_failed for not_found and
 * too_many_requests.
 */
#include <libresthelper/exceptions.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace lr = tarvolin::monitoring_modules::libresthelper;
namespace ex = lr::exceptions;
namespace i18n = tarvolin::monitoring_modules::libi18n;

namespace {

// Which of the catchable kinds an exception belongs to.
struct kinds {
    // The rows and kinds_of fill these flags by position, so a new kind has to go into the same
    // place in both.
    bool request_failed, invalid_url, connection_failed, connection_failed_with_proxy;
};

template <class E>
kinds kinds_of(const E& error) {
    // The pointer form of dynamic_cast gives null for an unrelated class, where the reference form
    // would throw. The test passes an ex::exception, so the answer depends on the object actually
    // thrown.
    return {dynamic_cast<const ex::request_failed*>(&error) != nullptr,
            dynamic_cast<const ex::invalid_url*>(&error) != nullptr,
            dynamic_cast<const ex::connection_failed*>(&error) != nullptr,
            dynamic_cast<const ex::connection_failed_with_proxy*>(&error) != nullptr};
}

}  // namespace

TEST(rest_exceptions, each_class_carries_its_own_key_text_and_parents) {
    const struct {
        std::string name;
        // A function instead of a stored exception object: each throw names its concrete class,
        // and nothing is sliced to a base.
        std::function<void()> raise;
        // Expected as "#:key[parameters]". Parameters are separated by commas, and an empty one
        // still counts, hence the trailing comma in "[500,Internal Server Error,]". A colon inside
        // a parameter is escaped with a backslash, as the URL rows show.
        std::string transport_form;
        std::string what;
        // A class also sets the flags of its parents: connection_failed_with_proxy_auth sets both
        // connection flags, while connection_failed sets only the first.
        kinds expected;
    } cases[] = {
        {"variable_name_empty", [] { throw ex::variable_name_empty(); }, "#:libresthelper.error.variable_name_empty[]",
         "The name of a query parameter was empty.", {false, false, false, false}},
        {"header_not_found", [] { throw ex::header_not_found("Content-Type"); },
         "#:libresthelper.error.header_not_found[Content-Type]", "Header Content-Type not found.",
         {false, false, false, false}},
        {"add_header_failed", [] { throw ex::add_header_failed("X"); }, "#:libresthelper.error.add_header_failed[X]",
         "Adding header X failed.", {false, false, false, false}},
        {"multiple_authentication_methods", [] { throw ex::multiple_authentication_methods(); },
         "#:libresthelper.error.multiple_authentication_methods[]", "Multiple authentication methods specified.",
         {false, false, false, false}},
        {"request_failed", [] { throw ex::request_failed("500", "Internal Server Error", ""); },
         "#:libresthelper.error.request_failed[500,Internal Server Error,]",
         "The sensor could not get a response from the server. 500 (Internal Server Error). ",
         {true, false, false, false}},
        {"authentication_failed", [] { throw ex::authentication_failed("Unauthorized"); },
         "#:libresthelper.error.authentication_failed[Unauthorized]",
         "The sensor could not authenticate against the server. Check your credentials in the device settings. "
         "Unauthorized",
         {true, false, false, false}},
        {"not_found", [] { throw ex::not_found(); }, "#:libresthelper.error.not_found[]",
         "The requested resource was not found on the remote server.", {true, false, false, false}},
        {"too_many_requests", [] { throw ex::too_many_requests(); }, "#:libresthelper.error.too_many_requests[]",
         "Too many requests were sent to the remote server.", {true, false, false, false}},
        {"request_timeout", [] { throw ex::request_timeout(std::string("slow")); },
         "#:libresthelper.error.request_timeout[slow]", "Request timeout. slow", {true, false, false, false}},
        {"invalid_url", [] { throw ex::invalid_url("http://h:x"); }, "#:libresthelper.error.invalid_url[http\\://h\\:x]",
         "URL http://h:x could not be parsed.", {false, true, false, false}},
        {"full_url_not_allowed", [] { throw ex::full_url_not_allowed("https://srv/"); },
         "#:libresthelper.error.full_url_not_allowed[https\\://srv/]",
         "Full url https://srv/ cannot be accepted on rest client creation, please only use schema://host:port",
         {false, true, false, false}},
        {"connection_failed", [] { throw ex::connection_failed("refused"); },
         "#:libresthelper.error.connection_failed[refused]", "The sensor could not connect to the server. refused",
         {false, false, true, false}},
        {"connection_failed_with_proxy", [] { throw ex::connection_failed_with_proxy("no proxy"); },
         "#:libresthelper.error.connection_failed_with_proxy[no proxy]",
         "The sensor could not connect to the proxy server or target server. Check the proxy settings and if the "
         "sensor can reach the proxy server. no proxy",
         {false, false, true, true}},
        {"connection_failed_with_proxy_auth", [] { throw ex::connection_failed_with_proxy_auth(); },
         "#:libresthelper.error.connection_failed_with_proxy_auth[]",
         "The sensor could not connect to the proxy server. Authentication failed.", {false, false, true, true}},
    };
    for (const auto& c : cases) {
        // The rows share the same assertions, so a failure could not be traced to its row without
        // this name.
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            // Reached only when nothing was thrown. It records a failure without ending the test,
            // so the remaining rows still run.
            ADD_FAILURE() << "no exception";
        } catch (const ex::exception& error) {
            EXPECT_EQ(error.i18n_what().transport_form, c.transport_form);
            EXPECT_EQ(error.i18n_what().english_text, c.what);
            // The expected side is a std::string, so the characters are compared, not two
            // addresses.
            EXPECT_EQ(error.what(), c.what);
            const auto actual = kinds_of(error);
            // The flags are compared one by one, so a failure names the parent that is wrong.
            EXPECT_EQ(actual.request_failed, c.expected.request_failed);
            EXPECT_EQ(actual.invalid_url, c.expected.invalid_url);
            EXPECT_EQ(actual.connection_failed, c.expected.connection_failed);
            EXPECT_EQ(actual.connection_failed_with_proxy, c.expected.connection_failed_with_proxy);
            // Expected of every row, so it needs no flag in kinds: code that knows only
            // i18n_exception can handle these errors too.
            EXPECT_NE(dynamic_cast<const i18n::i18n_exception*>(&error), nullptr);
        }
    }
}
