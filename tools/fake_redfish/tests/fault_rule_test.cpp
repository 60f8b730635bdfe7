/*
 * Sets fault rules on a running server and checks how they change the answer at one path, both as
 * an HTTP client sees it and as raw bytes on the socket. Raw exchanges are used where a client
 * would hide the effect, such as a missing header, a cut body or chunked framing. Unless limited
 * by a count, a rule stays in force until it is replaced or cleared, so several tests put one rule
 * after another on the same path. The last two tests cover echoing, a server option that adds the
 * received request and its credentials to JSON answers.
 */
#include "test_support.hpp"

#include <fake_redfish/fake_redfish_server.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace tarvolin::monitoring_modules::fake_redfish {
namespace {

using namespace std::chrono_literals;
using namespace test_support;
using nlohmann::json;

constexpr auto power_path = "/redfish/v1/Chassis/1/Power";

// Reads the file behind power_path as it is on disk. Tests compare answers with it byte for byte,
// so the server has to send the document unchanged, without parsing and rewriting it.
std::string power_document() {
    std::ifstream in(small_tree() / "Chassis" / "1" / "Power" / "index.json");
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST(fault_rule, lays_its_fields_over_the_normal_answer) {
    struct fault_case {
        const char* name;
        fault_rule rule;
        int status;
        const char* content_type;
        std::string body;  // "error": a Redfish error document
    };
    // A field left out of the rule keeps its normal value. The exception is an error status
    // without a body: 404 and 503 replace the document with a Redfish error, while 203 counts as
    // success and keeps it. A body given in the rule wins over both, as in the 500 row with
    // "oops".
    const std::vector<fault_case> cases{
        {"status alone", {.status = 404}, 404, "application/json", "error"},
        {"server error", {.status = 503}, 503, "application/json", "error"},
        {"success status keeps the body", {.status = 203}, 203, "application/json", power_document()},
        {"content type alone", {.content_type = "text/html"}, 200, "text/html", power_document()},
        {"empty object", {.body = "{}"}, 200, "application/json", "{}"},
        {"not JSON", {.body = "<html>"}, 200, "application/json", "<html>"},
        {"status and body", {.status = 500, .body = "oops"}, 500, "application/json", "oops"},
        {"everything", {.status = 200, .content_type = "text/plain", .body = "[1]"}, 200, "text/plain", "[1]"},
    };

    fake_redfish_server server(options_for(small_tree()));
    const auto client = client_for(server);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the rule of the case before instead of adding to it: after the 203 row, the
        // "content type alone" row is back at status 200.
        server.set_fault(power_path, c.rule);
        const auto result = client->Get(power_path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->get_header_value("Content-Type"), c.content_type);
        // The word is a marker in the table, not the expected text; such rows check for an "error"
        // member and leave its wording open.
        if (c.body == "error") {
            EXPECT_TRUE(json::parse(result->body).contains("error")) << result->body;
        } else {
            EXPECT_EQ(result->body, c.body);
        }
        // The log holds the status that was really sent, not the one the tree would have given.
        EXPECT_EQ(server.requests().back().status, c.status);
    }
}

TEST(fault_rule, applies_by_normalised_path_and_until_cleared) {
    fake_redfish_server server(options_for(small_tree()));
    const auto client = client_for(server);
    // The path of a rule is normalised like that of a request: final slash, query and fragment
    // fall away, leaving "/redfish/v1/Systems/1". That is why clear_fault finds the rule below
    // under the short spelling.
    server.set_fault("/redfish/v1/Systems/1/?ignored#too", {.status = 404});
    server.set_fault("/redfish/v1/Chassis", {.status = 500});

    EXPECT_EQ(client->Get("/redfish/v1/Systems/1")->status, 404);
    EXPECT_EQ(client->Get("/redfish/v1/Systems/1/?$top=1")->status, 404);
    EXPECT_EQ(client->Get("/redfish/v1/Systems/1/Processors")->status, 200);  // no prefix match
    server.clear_fault("/redfish/v1/Systems/1");
    EXPECT_EQ(client->Get("/redfish/v1/Systems/1")->status, 200);
    // Clearing one path has left the rule of the other in place.
    EXPECT_EQ(client->Get("/redfish/v1/Chassis")->status, 500);
    server.clear_faults();
    EXPECT_EQ(client->Get("/redfish/v1/Chassis")->status, 200);
}

TEST(fault_rule, can_apply_a_limited_number_of_times) {
    fake_redfish_server server(options_for(small_tree()));
    const auto client = client_for(server);
    // Each answer uses up one of the two times, so the third request gets the normal document
    // again with no call to clear_fault.
    server.set_fault(power_path, {.status = 503, .times = 2});
    EXPECT_EQ(client->Get(power_path)->status, 503);
    EXPECT_EQ(client->Get(power_path)->status, 503);
    EXPECT_EQ(client->Get(power_path)->status, 200);
}

TEST(fault_rule, credentials_are_checked_first) {
    fake_redfish_server server(options_for(small_tree()));
    // If the rule came first, the connection would close with no answer at all; the 401 below
    // shows that the request was refused before the rule was looked at.
    server.set_fault(power_path, {.status = 500, .close_connection = true});
    httplib::Client anonymous("127.0.0.1", server.port());
    const auto result = anonymous.Get(power_path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 401);
}

TEST(fault_rule, can_omit_the_content_type) {
    fake_redfish_server server(options_for(small_tree()));
    server.set_fault(power_path, {.omit_content_type = true});
    // The raw answer is needed to see which header lines were sent. The header part is cut off at
    // the first blank line, so text in the body cannot satisfy or spoil the header checks.
    const auto answer = raw_exchange(server.port(), raw_get(power_path));
    const auto head = answer.substr(0, answer.find("\r\n\r\n"));
    // With start position 0, rfind can match at the very beginning only, which makes it a "starts
    // with" test.
    EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
    EXPECT_EQ(head.find("Content-Type"), std::string::npos) << head;
    EXPECT_NE(head.find("Content-Length"), std::string::npos) << head;
    EXPECT_NE(answer.find("\"PowerSupplies\""), std::string::npos);

    // Only that one answer: the next one has its header again.
    EXPECT_NE(raw_exchange(server.port(), raw_get("/redfish")).find("Content-Type: application/json"),
              std::string::npos);
}

TEST(fault_rule, can_close_the_connection_without_answer) {
    fake_redfish_server server(options_for(small_tree()));
    server.set_fault(power_path, {.close_connection = true});
    // Empty means that not even a status line was sent before the close.
    EXPECT_EQ(raw_exchange(server.port(), raw_get(power_path)), "");

    const auto client = client_for(server);
    // The request that meets the fault comes on a connection that has already served one, so the
    // close must also work in the middle of a kept connection.
    client->set_keep_alive(true);
    ASSERT_TRUE(client->Get("/redfish"));
    const auto result = client->Get(power_path);
    EXPECT_FALSE(result);
    EXPECT_EQ(server.requests().back().path, power_path);
    // A status of 0 in the log stands for a request that has had no answer; it is recorded all the
    // same.
    EXPECT_EQ(server.requests().back().status, 0);
    // The server itself goes on serving.
    EXPECT_EQ(client->Get("/redfish")->status, 200);
}

TEST(fault_rule, can_close_the_connection_mid_body) {
    fake_redfish_server server(options_for(small_tree()));
    const auto whole = power_document();
    // The cut at 100 bytes has to fall inside the document, since a body no longer than the limit
    // is sent whole.
    ASSERT_GT(whole.size(), 100u);
    server.set_fault(power_path, {.close_after_body_bytes = 100});

    const auto answer = raw_exchange(server.port(), raw_get(power_path));
    const auto end_of_head = answer.find("\r\n\r\n");
    ASSERT_NE(end_of_head, std::string::npos) << answer;
    const auto head = answer.substr(0, end_of_head);
    EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
    // The header announces the full size although 100 bytes follow. This mismatch is what lets a
    // client notice the cut; with a length of 100 the answer would look complete.
    EXPECT_NE(head.find("Content-Length: " + std::to_string(whole.size())), std::string::npos) << head;
    // The 4 skips the blank line "\r\n\r\n" that ends the header part.
    EXPECT_EQ(answer.substr(end_of_head + 4), whole.substr(0, 100));

    // A client sees a short body; the server goes on serving new connections.
    const auto client = client_for(server);
    EXPECT_FALSE(client->Get(power_path));
    server.set_fault(power_path, {.close_after_body_bytes = 0});
    const auto empty = raw_exchange(server.port(), raw_get(power_path));
    // A limit of 0 still sends the header part: the answer ends right after the blank line.
    EXPECT_EQ(empty.size(), empty.find("\r\n\r\n") + 4) << empty;
    // A body no longer than the cut goes whole, and the connection stays usable.
    server.set_fault("/redfish", {.close_after_body_bytes = 4096});
    client->set_keep_alive(true);
    EXPECT_EQ(client->Get("/redfish")->status, 200);
    EXPECT_EQ(client->Get("/redfish")->status, 200);
    // One connection for each of the two raw exchanges, one for the client's cut answer, and one
    // shared by the two kept-alive requests to "/redfish".
    EXPECT_EQ(server.connection_count(), 4u);
}

TEST(fault_rule, delays_the_answer) {
    fake_redfish_server server(options_for(small_tree()));
    server.set_fault(power_path, {.delay = 300ms});
    const auto client = client_for(server);
    const auto start = std::chrono::steady_clock::now();
    const auto result = client->Get(power_path);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    // Just a lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE(elapsed, 300ms);

    // A client that gives up first sees a time-out; the request is in the log at once.
    server.set_fault(power_path, {.delay = 3s});
    // The arguments are seconds and microseconds: 0.2 s, well below the delay of 3 s. The log is
    // then read while the answer is still held back, so the record must be written before the
    // delay begins, with status 0 for now.
    client->set_read_timeout(0, 200000);
    const auto timed_out = client->Get(power_path);
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(server.requests().back().path, power_path);
    EXPECT_EQ(server.requests().back().status, 0);
}

TEST(fault_rule, delay_then_close) {
    fake_redfish_server server(options_for(small_tree()));
    // The two fields add up: the server waits first and then closes, so the empty answer may not
    // arrive before 200 ms have passed.
    server.set_fault(power_path, {.delay = 200ms, .close_connection = true});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(raw_exchange(server.port(), raw_get(power_path)), "");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

TEST(fault_rule, generates_a_body_of_any_size_with_or_without_its_length) {
    struct generated_case {
        const char* name;
        std::size_t bytes;
        bool chunked;
    };
    const std::vector<generated_case> cases{
        {"a JSON object with its length", 100000, false},
        {"a JSON object in chunks", 100000, true},
        {"too short for an object", 5, false},
        {"empty, in chunks", 0, true},
    };
    fake_redfish_server server(options_for(small_tree()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule has no limit on its times, so it serves both requests below: the raw one shows
        // how the body is framed, the client's shows the body with any chunking removed.
        server.set_fault(power_path, {.generated_body_bytes = c.bytes, .chunked = c.chunked});
        const auto answer = raw_exchange(server.port(), raw_get(power_path));
        const auto end_of_head = answer.find("\r\n\r\n");
        ASSERT_NE(end_of_head, std::string::npos) << answer;
        const auto head = answer.substr(0, end_of_head);
        // Exactly one of the two headers may be there: the length for a plain body, the transfer
        // encoding for a chunked one.
        EXPECT_EQ(head.find("Content-Length: " + std::to_string(c.bytes)) != std::string::npos, !c.chunked) << head;
        EXPECT_EQ(head.find("Transfer-Encoding: chunked") != std::string::npos, c.chunked) << head;
        const auto client = client_for(server);
        const auto result = client->Get(power_path);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        ASSERT_EQ(result->body.size(), c.bytes);
        // The frame {"Filler":""} takes 13 characters, and the rest is filled with "x": 100000
        // bytes hold 99987 of them. With 5 bytes there is no room for the frame, so five spaces
        // are expected, and with 0 an empty body.
        if (c.bytes > 13) {
            EXPECT_EQ(json::parse(result->body).at("Filler").get<std::string>(), std::string(c.bytes - 13, 'x'));
        } else {
            EXPECT_EQ(result->body, std::string(c.bytes, ' '));
        }
    }
}

TEST(fault_rule, an_echoing_server_quotes_the_request_and_its_credentials_in_every_json_object) {
    auto options = options_for(small_tree());
    options.echo_requests = true;
    fake_redfish_server server(options);
    const auto client = client_for(server);
    // With this rule the loop sees both kinds of JSON answer, a document from the tree and a
    // generated error, and both must carry the echo.
    server.set_fault(power_path, {.status = 503});
    for (const auto* path : {"/redfish/v1/Systems", power_path}) {
        SCOPED_TRACE(path);
        const auto result = client->Get(path);
        ASSERT_TRUE(result);
        const auto echo = json::parse(result->body).at("EchoedRequest");
        EXPECT_EQ(echo.at("Head").get<std::string>().rfind(std::string("GET ") + path + " HTTP/1.1\r\n", 0), 0u);
        EXPECT_NE(echo.at("Head").get<std::string>().find("Authorization: Basic "), std::string::npos);
        EXPECT_EQ(echo.at("User"), test_credentials.user);
        EXPECT_EQ(echo.at("Password"), test_credentials.password);
        // The echoed token is the header's token in the URL-safe alphabet without its padding; the
        // failure message shows it as it was sent.
        EXPECT_EQ(echo.at("Token"), "bW9uaXRvcjpub3QtYS1yZWFsLXNlY3JldA") << "bW9uaXRvcjpub3QtYS1yZWFsLXNlY3JldA==";
    }
    // Refused credentials are echoed too, as they came.
    httplib::Client stranger("127.0.0.1", server.port());
    stranger.set_basic_auth("intruder", "a \"quoted\" \\ guess");
    const auto refused = stranger.Get("/redfish/v1");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(json::parse(refused->body).at("EchoedRequest").at("Password"), "a \"quoted\" \\ guess");
    // The parsed value above has lost its escapes, so the raw body is searched as well: each quote
    // and backslash must be written with a backslash before it.
    EXPECT_NE(refused->body.find(R"(a \"quoted\" \\ guess)"), std::string::npos) << refused->body;
    // A token with "+", "/" and padding: aW50cnVkZXI6PD0+cE4/Vw==.
    stranger.set_basic_auth("intruder", "<=>pN?W");
    const auto other = stranger.Get("/redfish/v1");
    ASSERT_TRUE(other);
    EXPECT_EQ(json::parse(other->body).at("EchoedRequest").at("Token"), "aW50cnVkZXI6PD0-cE4_Vw");
}

TEST(fault_rule, an_echoing_server_escapes_the_echo_as_the_json_writer_of_its_option_does) {
    // Refused credentials are echoed as they came, so any password can be sent.
    const std::string password = "\xC3\xA4<&/\"\\\t\xF0\x9F\x94\x91z";
    struct escaping_case {
        echo_escaping escapes;
        std::string password_as_written;
    };
    const std::vector<escaping_case> cases{
        {echo_escaping::minimal, "\"\xC3\xA4<&/\\\"\\\\\\t\xF0\x9F\x94\x91z\""},
        {echo_escaping::ascii_lower, R"("\u00e4\u003c\u0026\/\"\\\t\ud83d\udd11z")"},
        {echo_escaping::ascii_upper, R"("\u00E4\u003C\u0026\/\"\\\t\uD83D\uDD11z")"},
        // Each character in turn as itself, its short escape, \uxxxx and \uXXXX: a quote cannot
        // stand as itself, and "<" has no short escape.
        {echo_escaping::mixed,
         "\"\xC3\xA4"
         R"(\u003c\u0026\u002F\"\\\u0009\uD83D\uDD11z")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.escapes));
        auto options = options_for(small_tree());
        options.echo_requests = true;
        options.echo_escapes = c.escapes;
        fake_redfish_server server(options);
        httplib::Client stranger("127.0.0.1", server.port());
        stranger.set_basic_auth("intruder", password);
        const auto refused = stranger.Get("/redfish/v1");
        ASSERT_TRUE(refused);
        const auto document = json::parse(refused->body);
        // Parsing undoes each style of escaping, so this holds for all rows alike. What tells the
        // styles apart is the search in the raw body below, which also expects no space after the
        // colon.
        EXPECT_EQ(document.at("EchoedRequest").at("Password"), password);
        EXPECT_EQ(document.at("EchoedRequest").at("User"), "intruder");
        EXPECT_TRUE(document.contains("error")) << "the rest of the answer stays";
        EXPECT_NE(refused->body.find("\"Password\":" + c.password_as_written), std::string::npos) << refused->body;
    }
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::fake_redfish
