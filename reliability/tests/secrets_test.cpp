// Secrets through the nine exports: every flow runs with a distinctive password, proxy password
// and cloud API key, through success and every kind of failure. None of them, nor the Basic
// credentials made from them, may stand in any message to the host: log lines (the JSON views of
// the settings blocks among them), error results and check reasons.
#include <reliability/module_under_test.hpp>

#include <fake_redfish/fake_redfish_server.hpp>
#include <libbase64/base64.hpp>
#include <test_peers/child_process.hpp>
#include <test_peers/fault_peer.hpp>
#include <test_peers/json_text.hpp>
#include <test_peers/test_certificate.hpp>
#include <test_peers/thread_stopwatch.hpp>
#include <test_peers/tinyproxy_process.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::reliability {
namespace {

namespace keys = module_harness::setting_keys;
using module_harness::settings_block;

// Each secret holds a token found in no other text, and the characters that the message forms
// escape (":", ",", "[", "]", "\", "#"), so that an escaped copy still shows its token.
const server_credentials credentials{"monitor", R"(Rf:7#Qz9Sekret[a],b\c)"};
constexpr auto proxy_user = "proxy-monitor";
// tinyproxy's configuration takes only plain characters in a password.
constexpr auto proxy_password = "Px-3Lm2Proxysecret.y";
constexpr auto cloud_api_key = "Cloud-Key-8Tq4Ysecret";

// A password of the characters that JSON writers escape each in a way of their own, around a
// token: a letter beyond ASCII, "<", "&", "/" and a character beyond U+FFFF.
const std::string escaped_password = "\xC3\xA4<&/Wq5Escsecret\xF0\x9F\x94\x91";

const std::vector<std::string> tokens{"Qz9Sekret", "Lm2Proxysecret", "8Tq4Ysecret", "Wq5Escsecret"};

// The forms in which a secret could leak: the distinctive tokens, and the Basic credentials, also
// as other Base64 writers write them (without padding, URL-safe).
std::vector<std::string> leak_forms() {
    std::vector<std::string> forms = tokens;
    forms.push_back(escaped_password);
    for (const auto& pair :
         {credentials.user + ":" + credentials.password, std::string(proxy_user) + ":" + proxy_password,
          credentials.user + ":" + escaped_password}) {
        auto token = libbase64::encode(pair);
        forms.push_back(token);
        token.erase(token.find_last_not_of('=') + 1);
        forms.push_back(token);
        std::replace(token.begin(), token.end(), '+', '-');
        std::replace(token.begin(), token.end(), '/', '_');
        forms.push_back(token);
    }
    forms.push_back(libbase64::encode(credentials.password));
    forms.push_back(libbase64::encode(proxy_password));
    return forms;
}

// A message as the host reads it, and its texts as a reader of the JSON they quote reads them.
std::string read_twice(const std::string& raw) {
    return test_peers::json_unescaped(test_peers::json_unescaped(raw));
}

class secrets_test : public ::testing::Test {
protected:
    secrets_test() : module(small_tree(), credentials) {}

    void TearDown() override {
        std::size_t views = 0;
        for (const auto& message : sent) {
            // However a server escaped what it echoed.
            const auto read = read_twice(message.raw);
            for (const auto& form : leak_forms()) {
                EXPECT_EQ(message.raw.find(form), std::string::npos) << "a secret in " << message.raw.substr(0, 60);
                EXPECT_EQ(read.find(form), std::string::npos) << "a secret, escaped, in " << message.raw.substr(0, 60);
            }
            views += message.raw.find("********") != std::string::npos;
        }
        EXPECT_GT(views, 0U) << "the masked JSON views were logged";
        EXPECT_GT(sent.size(), 0U);
    }

    // A block of the kind with the three secrets, reaching the server at `port`.
    settings_block secret_block(const std::string& kind, std::uint16_t port) const {
        auto block = module.block(kind);
        block.set(keys::port, std::to_string(port)).set_secret(keys::cloud_api_key, cloud_api_key);
        return block;
    }

    settings_block with_proxy(settings_block block, std::uint16_t proxy_port, const std::string& password) const {
        block.set(keys::proxy_host, "127.0.0.1")
            .set(keys::proxy_port, std::to_string(proxy_port))
            .set(keys::proxy_user, proxy_user)
            .set_secret(keys::proxy_password, password);
        return block;
    }

    const call_record& keep(call_record record) {
        sent.insert(sent.end(), record.messages.begin(), record.messages.end());
        records.push_back(std::move(record));
        return records.back();
    }

    // The sensor block of the family: its meta-scan's first entry, or any paths when the
    // meta-scan fails (the sensor is still created; its scans fail then).
    settings_block sensor(family f, const std::function<settings_block(const std::string& kind)>& block_of) {
        const auto& found = keep(module.metascan(0, 1, block_of(metascan_kind(f))));
        const auto result = found.only("meta_scan_result");
        const bool entry = result && !result->at("entries").empty();
        auto block = block_of(sensor_kind(f));
        for (const auto& field : module_harness::metascan_fields(sensor_kind(f))) {
            const auto key = module_harness::metascan_key(sensor_kind(f), field);
            block.set(key, entry ? result->at("entries")[0].at("settings").at(key).get<std::string>()
                                 : "/redfish/v1/Systems/1");
        }
        return block;
    }

    // Every flow with one connection setting: the check, the three meta-scans, and a sensor of
    // each family created, scanned twice and destroyed.
    void every_flow(const std::function<settings_block(const std::string& kind)>& block_of) {
        keep(module.check(1, block_of("redfish_check")));
        int id = 10;
        for (const auto f : families) {
            const auto block = sensor(f, block_of);
            keep(module.create(id, block));
            keep(module.scan(id));
            keep(module.scan(id));
            keep(module.destroy(id));
            ++id;
        }
    }

    bool any_result(const std::function<bool(const nlohmann::json&)>& matches) const {
        for (const auto& message : sent) {
            if (message.is_json() && message.type() != "log" && matches(message.json)) {
                return true;
            }
        }
        return false;
    }

    module_under_test module;
    std::vector<module_harness::recorded_message> sent;
    std::vector<call_record> records;
};

TEST_F(secrets_test, flows_that_succeed) {
    every_flow([&](const std::string& kind) { return secret_block(kind, module.server().port()); });
    EXPECT_TRUE(any_result([](const nlohmann::json& m) { return m.value("success", false); }));
    EXPECT_TRUE(any_result([](const nlohmann::json& m) { return m.value("type", "") == "sensor_scan_result" && m["response_code"] == 0; }));
}

TEST_F(secrets_test, flows_refused_by_the_server) {
    // The server knows other credentials: 401 for every request.
    fake_redfish::server_options options;
    options.tree = small_tree();
    options.credentials = fake_redfish::basic_credentials{credentials.user, "another password"};
    const fake_redfish::fake_redfish_server other(options);
    every_flow([&](const std::string& kind) { return secret_block(kind, other.port()); });
    EXPECT_TRUE(any_result([](const nlohmann::json& m) {
        return m.contains("message") && m["message"]["transport"].get<std::string>().find("authentication_failed") !=
                                            std::string::npos;
    }));
}

// A gateway that quotes each request, its Authorization header and the credentials decoded from
// it, in every JSON answer: the resources, and the 401 of a server that knows other credentials.
TEST_F(secrets_test, flows_against_a_server_that_echoes_each_request) {
    fake_redfish::server_options options;
    options.tree = small_tree();
    options.credentials = fake_redfish::basic_credentials{credentials.user, credentials.password};
    options.echo_requests = true;
    const fake_redfish::fake_redfish_server echoing(options);
    every_flow([&](const std::string& kind) { return secret_block(kind, echoing.port()); });
    EXPECT_TRUE(any_result([](const nlohmann::json& m) { return m.value("success", false); }));

    options.credentials = fake_redfish::basic_credentials{credentials.user, "another password"};
    const fake_redfish::fake_redfish_server refusing(options);
    every_flow([&](const std::string& kind) { return secret_block(kind, refusing.port()); });
    const auto masked_echoes = std::count_if(sent.begin(), sent.end(), [](const auto& message) {
        return message.raw.find("EchoedRequest") != std::string::npos &&
               message.raw.find("Authorization: Basic ********") != std::string::npos;
    });
    EXPECT_GT(masked_echoes, 0) << "the echoes reached the log, masked";
}

// Other JSON writers escape what the gateway echoes: every character beyond ASCII and those that
// HTML escapes as \uXXXX, in lower or upper case, slashes as "\/", or each character in a form of
// its own. The password holds one character of each kind; the echoed Basic token is escaped too.
TEST_F(secrets_test, flows_against_a_server_that_echoes_with_the_escapes_of_other_json_writers) {
    const std::string masked_echo = R"("Password":"********")";
    for (const auto escapes : {fake_redfish::echo_escaping::ascii_lower, fake_redfish::echo_escaping::ascii_upper,
                               fake_redfish::echo_escaping::mixed}) {
        SCOPED_TRACE(static_cast<int>(escapes));
        fake_redfish::server_options options;
        options.tree = small_tree();
        options.credentials = fake_redfish::basic_credentials{credentials.user, escaped_password};
        options.echo_requests = true;
        options.echo_escapes = escapes;
        const fake_redfish::fake_redfish_server echoing(options);
        const auto before = sent.size();
        every_flow([&](const std::string& kind) {
            return secret_block(kind, echoing.port()).set_secret(keys::password, escaped_password);
        });
        const auto masked_echoes =
            std::count_if(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end(), [&](const auto& message) {
                return test_peers::json_unescaped(message.raw).find(masked_echo) != std::string::npos;
            });
        EXPECT_GT(masked_echoes, 0) << "the echoes reached the log, masked";
    }
    EXPECT_TRUE(any_result([](const nlohmann::json& m) { return m.value("success", false); }));
}

// A password of one character stands inside many of the module's own texts: the host and port it
// connects to, the numbers of libcurl's texts. They stay as they are, while what a server echoes
// is masked.
TEST_F(secrets_test, a_one_character_password_masks_the_echoes_and_leaves_the_module_texts_alone) {
    const std::string one = "1";
    const auto closed = test_peers::unused_port();
    const auto& refused = keep(module.check(1, secret_block("redfish_check", closed).set_secret(keys::password, one)));
    const auto reasons = refused.log_texts(0);
    ASSERT_EQ(reasons.size(), 1U);
    EXPECT_NE(reasons[0].find("Failed to connect to 127.0.0.1 port " + std::to_string(closed) + " after "),
              std::string::npos)
        << reasons[0];
    EXPECT_EQ(reasons[0].find("********"), std::string::npos) << reasons[0];

    fake_redfish::server_options options;
    options.tree = small_tree();
    options.credentials = fake_redfish::basic_credentials{credentials.user, one};
    options.echo_requests = true;
    const fake_redfish::fake_redfish_server echoing(options);
    const auto before = sent.size();
    every_flow(
        [&](const std::string& kind) { return secret_block(kind, echoing.port()).set_secret(keys::password, one); });
    std::size_t masked_echoes = 0;
    for (auto message = sent.begin() + static_cast<std::ptrdiff_t>(before); message != sent.end(); ++message) {
        const auto read = test_peers::json_unescaped(message->raw);
        EXPECT_EQ(read.find(R"("Password":"1")"), std::string::npos) << "the echoed password";
        EXPECT_EQ(read.find(libbase64::encode(credentials.user + ":" + one)), std::string::npos) << "the echoed token";
        masked_echoes += read.find(R"("Password":"********")") != std::string::npos;
    }
    EXPECT_GT(masked_echoes, 0U);
    EXPECT_TRUE(any_result([](const nlohmann::json& m) { return m.value("success", false); }));
}

// A service root that does not parse is reported with its own fault, where the password is one
// character that it holds: a reading of its masked copy blamed the mask ("column 7 ... invalid
// literal").
TEST_F(secrets_test, a_one_character_password_leaves_a_parse_error_its_own_reason_and_place) {
    fake_redfish::server_options options;
    options.tree = small_tree();
    options.credentials = fake_redfish::basic_credentials{credentials.user, "1"};
    fake_redfish::fake_redfish_server server(options);
    server.set_fault("/redfish/v1/", {.body = R"({"a": 1, "b": 2 "c": 3})"});
    const auto& failed =
        keep(module.check(1, secret_block("redfish_check", server.port()).set_secret(keys::password, "1")));
    const auto reasons = failed.log_texts(0);
    ASSERT_EQ(reasons.size(), 1U);
    EXPECT_NE(reasons[0].find("line 1, column 19: syntax error while parsing object - unexpected string literal"),
              std::string::npos)
        << reasons[0];
}

TEST_F(secrets_test, flows_that_cannot_connect_or_verify_the_server) {
    const auto closed = test_peers::unused_port();
    every_flow([&](const std::string& kind) { return secret_block(kind, closed); });

    // A TLS server whose certificate the module does not trust.
    const test_peers::test_certificate certificate;
    fake_redfish::server_options options;
    options.tree = small_tree();
    options.credentials = fake_redfish::basic_credentials{credentials.user, credentials.password};
    options.tls = fake_redfish::tls_files{certificate.certificate_path(), certificate.key_path()};
    const fake_redfish::fake_redfish_server tls(options);
    every_flow([&](const std::string& kind) { return secret_block(kind, tls.port()).set(keys::protocol, "https"); });
    EXPECT_TRUE(any_result([](const nlohmann::json& m) { return m.value("type", "") == "check_result"; }));
}

TEST_F(secrets_test, flows_through_a_proxy) {
    // A proxy that is not there.
    const auto closed = test_peers::unused_port();
    every_flow([&](const std::string& kind) {
        return with_proxy(secret_block(kind, module.server().port()), closed, proxy_password);
    });
    if (!test_peers::tinyproxy_process::available()) {
        GTEST_SKIP() << "tinyproxy is not installed";
    }
    const test_peers::tinyproxy_process proxy({std::pair<std::string, std::string>{proxy_user, proxy_password}, {}});
    // Through the proxy with its credentials, then with a wrong proxy password (407).
    every_flow([&](const std::string& kind) {
        return with_proxy(secret_block(kind, module.server().port()), proxy.port(), proxy_password);
    });
    EXPECT_TRUE(any_result([](const nlohmann::json& m) { return m.value("success", false); })) << proxy.log();
    every_flow([&](const std::string& kind) {
        return with_proxy(secret_block(kind, module.server().port()), proxy.port(), std::string(proxy_password) + "x");
    });
}

TEST_F(secrets_test, settings_blocks_that_are_refused) {
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {keys::port, "0"}, {keys::protocol, "gopher"}, {keys::proxy_port, "70000"}, {keys::timeout, ""}}) {
        SCOPED_TRACE(key + " = " + value);
        for (const auto& kind : {"redfish_check", "power_supply_metascan", "system_health_sensor"}) {
            auto block = with_proxy(secret_block(kind, module.server().port()), 3128, proxy_password);
            block.set(key, value);
            const auto bytes = block.serialize();
            const auto& record = keep(module.call([&](const auto& library) {
                return std::string(kind) == "redfish_check"           ? library.execute_check(1, bytes)
                       : std::string(kind) == "power_supply_metascan" ? library.execute_meta_scan(1, 1, bytes)
                                                                      : library.create_sensor_instance(1, bytes);
            }));
            EXPECT_EQ(record.returned, 2);
        }
    }
}

// Masked, a one-character password takes eight: with the password "1", a body of 32 MiB of "1_1_..."
// made a "Response: " line four and a half times the body limit. The masked line stops at the
// limit, and the call's memory with it; measured in a child process.
TEST(masked_response_line, stops_at_the_body_limit_however_short_the_password) {
    constexpr std::size_t body_limit = 32 * 1024 * 1024;
    module_under_test module(small_tree(), {"monitor", "1"});
    std::string body = R"({"Filler":")";
    while (body.size() < body_limit - 64) {
        body += "1_";
    }
    body += R"("})";
    module.server().set_fault("/redfish/v1/Systems", {.body = body});
    body = {};
    const auto block = module.block("redfish_check").serialize();
    const auto child = test_peers::run_in_child([&] {
        module.library().execute_check(1, block);
        std::size_t longest = 0;
        std::string end;
        for (const auto& message : module.recorder().take()) {
            if (message.type() != "log") {
                continue;
            }
            const auto text = message.json.at("text").get<std::string>();
            if (text.starts_with("Response: ") && text.size() > longest) {
                longest = text.size();
                end = text.substr(text.size() - 18);
            }
        }
        return std::to_string(longest) + " bytes, ending " + end;
    });
    ASSERT_TRUE(child.completed);
    std::printf(
        "check with the password \"1\" against a body of 32 MiB of \"1_\": the \"Response: \" line "
        "%s\n",
        child.result.c_str());
    const auto longest = std::stoull(child.result);
    EXPECT_LE(longest, body_limit + 64) << child.result;
    EXPECT_TRUE(child.result.ends_with("*_... (cut)") || child.result.ends_with("*... (cut)")) << child.result;
    if (child.peak_growth_bytes) {
        std::printf("peak resident growth %zu MiB\n", *child.peak_growth_bytes >> 20);
        EXPECT_LT(*child.peak_growth_bytes, 12 * body_limit);
    }
}

using test_peers::thread_cpu_seconds;

// The mask reads a text once, whatever the password: a check against a service root of 32 MiB of
// backslashes took 32 times as long with a backslash in the password as with a plain one (28.4 s
// against 0.90 s), and hours with the password "\". Each check runs in a child, measured by the
// CPU time of the thread that runs it.
TEST(masked_response_line, a_run_of_backslashes_costs_a_check_about_what_it_costs_with_a_plain_password) {
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
    // Unoptimised, reading escapes one by one costs more against memchr than optimised: measured
    // 2.7 and 6 times, on a shorter run.
    const std::size_t body_bytes = 4 << 20;
    const double most = 60;
#else
    // Measured: 1.6 times each.
    const std::size_t body_bytes = 32 << 20;
    const double most = 16;
#endif
    const auto check_seconds = [&](const std::string& password) {
        module_under_test module(small_tree(), {"monitor", password});
        module.server().set_fault("/redfish/v1/", {.body = std::string(body_bytes, '\\')});
        const auto block = module.block("redfish_check").serialize();
        const auto child = test_peers::run_in_child([&] {
            const double start = thread_cpu_seconds();
            module.library().execute_check(1, block);
            const double took = thread_cpu_seconds() - start;
            const auto messages = module.recorder().take();
            const bool masked = std::any_of(messages.begin(), messages.end(), [](const auto& message) {
                return message.raw.find("Response: 200 OK") != std::string::npos &&
                       message.raw.find("********") != std::string::npos;
            });
            return std::to_string(took) + (masked ? " masked" : " plain");
        });
        EXPECT_TRUE(child.completed) << child.result;
        return child.result;
    };
    const auto plain = check_seconds("secret");
    const auto backslash = check_seconds("Pa\\ss1");
    const auto alone = check_seconds("\\");
    std::printf("check against %zu MiB of backslashes, CPU seconds: %s with \"secret\", %s with \"Pa\\ss1\", %s with "
                "\"\\\"\n",
                body_bytes >> 20, plain.c_str(), backslash.c_str(), alone.c_str());
    EXPECT_TRUE(plain.ends_with(" plain") && backslash.ends_with(" plain") && alone.ends_with(" masked"));
    EXPECT_LT(std::stod(backslash), most * std::stod(plain));
    EXPECT_LT(std::stod(alone), most * std::stod(plain));
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::reliability
