#include <libresthelper/exceptions.hpp>
#include <libresthelper/http_status.hpp>
#include <libresthelper/rest_response.hpp>

#include <gtest/gtest.h>

#include <string>

namespace lr = tarvolin::monitoring_modules::libresthelper;
using lr::http_status::code;

namespace {
code status(long number) {
    return static_cast<code>(number);
}
}  // namespace

TEST(http_status, reason_texts_split_words_at_capitals_after_small_letters) {
    const struct {
        long number;
        std::string text;
    } cases[] = {
        {100, "Continue"},
        {103, "Early Hints"},
        {200, "OK"},
        {203, "Non Authoritative Information"},
        {204, "No Content"},
        {226, "Im Used"},
        {302, "Found"},
        {307, "Temporary Redirect"},
        {404, "Not Found"},
        {407, "Proxy Authentication Required"},
        {414, "URIToo Long"},
        {418, "Im ATeapot"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {505, "HTTPVersion Not Supported"},
        {511, "Network Authentication Required"},
        {0, ""},
        {299, ""},
        {306, ""},
        {421, ""},
        {425, ""},
        {-1, ""},
        {1000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(lr::http_status::to_string(status(c.number)), c.text);
    }
    EXPECT_EQ(static_cast<long>(code::NotFound), 404);
    EXPECT_EQ(static_cast<long>(code::NetworkAuthenticationRequired), 511);
}

TEST(rest_response, str_shows_status_named_headers_and_body) {
    lr::rest_response response(code::OK, "{}");
    EXPECT_EQ(response.get_response_text(), "OK");
    EXPECT_EQ(response.str({}), "200 OK\nbody:\n{}");
    response.headers({{"Content-Type", "application/json"}}).cookies({{"session", "1"}});
    EXPECT_EQ(response.str({"content-type", "X-Missing"}), "200 OK\ncontent-type: application/json\nbody:\n{}");
    EXPECT_EQ(response.response_cookies.at("session"), "1");
    EXPECT_EQ(lr::rest_response(status(299), "").str({}), "299 \nbody:\n");
}

TEST(rest_response, check_turns_every_status_outside_2xx_into_its_error) {
    enum class outcome { passes, authentication_failed, not_found, too_many_requests, request_failed };
    const struct {
        long number;
        outcome expected;
        std::string what;
    } cases[] = {
        {200, outcome::passes, ""},
        {204, outcome::passes, ""},
        {299, outcome::passes, ""},
        {199, outcome::request_failed, "The sensor could not get a response from the server. 199 (). "},
        {300, outcome::request_failed,
         "The sensor could not get a response from the server. 300 (Multiple Choices). "},
        {302, outcome::request_failed, "The sensor could not get a response from the server. 302 (Found). "},
        {0, outcome::request_failed, "The sensor could not get a response from the server. 0 (). "},
        {500, outcome::request_failed,
         "The sensor could not get a response from the server. 500 (Internal Server Error). "},
        {401, outcome::authentication_failed,
         "The sensor could not authenticate against the server. Check your credentials in the device settings. "
         "Unauthorized"},
        {403, outcome::authentication_failed,
         "The sensor could not authenticate against the server. Check your credentials in the device settings. "
         "Forbidden"},
        {404, outcome::not_found, "The requested resource was not found on the remote server."},
        {429, outcome::too_many_requests, "Too many requests were sent to the remote server."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const lr::rest_response response(status(c.number), "body");
        outcome actual = outcome::passes;
        std::string what;
        try {
            response.check_response_code_and_throw_on_failure();
        } catch (const lr::exceptions::authentication_failed& error) {
            actual = outcome::authentication_failed;
            what = error.what();
        } catch (const lr::exceptions::not_found& error) {
            actual = outcome::not_found;
            what = error.what();
        } catch (const lr::exceptions::too_many_requests& error) {
            actual = outcome::too_many_requests;
            what = error.what();
        } catch (const lr::exceptions::request_failed& error) {
            actual = outcome::request_failed;
            what = error.what();
        }
        EXPECT_EQ(actual, c.expected);
        EXPECT_EQ(what, c.what);
    }
}
