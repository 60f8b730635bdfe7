/*
 * Checks how json_response turns a REST response into a parser: it looks up the Content-Type
 * header, judges its value, and passes the body to the factory it was given. The cases cover
 * accepted and refused media types, a missing header, and the hand-over of the body. Results and
 * exceptions are compared as text where a table is used.
 */
#include "outcome.hpp"

#include <libjsonparser/json_response.hpp>
#include <libjsonparser/parser_factories.hpp>
#include <libresthelper/exceptions.hpp>
#include <libresthelper/rest_response.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarvolin::monitoring_modules::libjsonparser {
namespace {

using libresthelper::http_status::code;

// Adds a second, unrelated header, so the code under test has to pick the right one by name.
libresthelper::rest_response response(const std::string& header_name, const std::string& value,
                                      const std::string& body, code status = code::OK) {
    libresthelper::rest_response r(status, body);
    r.headers({{header_name, value}, {"Server", "test"}});
    return r;
}

// The header name is matched in any case, but its value is case-sensitive and may not start with a
// space. Parameters and longer subtypes such as application/jsonseq pass.
TEST(json_response, accepts_json_media_types_only) {
    struct content_type_case {
        std::string header_name;
        std::string value;
        std::string body;
        std::string expected;
    };
    // Under text/html this body is reported as a wrong content type, under application/json as a
    // parse error, so the type is judged before the body is parsed.
    const std::string html = "<html><body>Error</body></html>";
    const std::vector<content_type_case> cases{
        {"Content-Type", "application/json", R"({"a": 1})", R"({"a":1})"},
        {"content-type", "application/json", R"({"a": 1})", R"({"a":1})"},
        {"CONTENT-TYPE", "application/json; charset=utf-8", "[]", "[]"},
        {"Content-Type", "application/hal+json", "{}", "{}"},
        {"Content-Type", "application/jsonseq", "{}", "{}"},
        {"Content-Type", "Application/JSON", "{}", "invalid_content_type[Application/JSON]"},
        {"Content-Type", " application/json", "{}", "invalid_content_type[ application/json]"},
        {"Content-Type", "text/html", html, "invalid_content_type[text/html]"},
        {"Content-Type", "", "{}", "invalid_content_type[]"},
        {"Content-Type", "application/json", html, "parse_error["},
        {"Content-Type", "application/json", "", "parse_error["},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header_name + ": " + c.value);
        // Comparing only the beginning keeps the parser's own wording of a parse error out of the
        // table.
        EXPECT_THAT(testing::outcome([&] {
                        return json_response(response(c.header_name, c.value, c.body),
                                             create_jsonpointer_parser)
                            .parser->str();
                    }),
                    ::testing::StartsWith(c.expected));
    }
}

TEST(json_response, needs_a_content_type) {
    // A missing header raises the REST library's own exception, unlike an empty value, which gives
    // invalid_content_type[].
    EXPECT_THROW(json_response(response("Accept", "application/json", "{}"), create_jsonpointer_parser),
                 libresthelper::exceptions::header_not_found);
}

TEST(json_response, hands_the_body_to_the_factory_whatever_the_status) {
    std::string received;
    const parser_factory factory = [&](std::string text) {
        // The copy has to come before the move, which would leave text with unspecified content.
        received = text;
        return create_jsonpointer_parser(std::move(text));
    };
    const json_response r(response("Content-Type", "application/json", R"({"error": 1})",
                                   code::NotFound),
                          factory);
    EXPECT_EQ(received, R"({"error": 1})");
    // The response still holds its body after the factory has taken its text.
    EXPECT_EQ(r.response.body, R"({"error": 1})");
    EXPECT_EQ(r.parser->get_value_int64("error"), 1);
    // Header and body are valid here, so the call of the empty std::function is what fails.
    EXPECT_THROW(json_response(response("Content-Type", "application/json", "{}"), parser_factory{}),
                 std::bad_function_call);
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::libjsonparser
