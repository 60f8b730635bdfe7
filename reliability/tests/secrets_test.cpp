// Secrets through the nine exports: every flow runs with a distinctive password, proxy password
// and cloud API key, through success and every kind of failure. None of them, nor the Basic
// credentials made from them, may stand in any message to the host: log lines (the JSON views of
// the settings blocks among them), error results and check reasons.
#include <reliability/module_under_test.hpp>

#include <fake_redfish/fake_redfish_server.hpp>
#include <libbase64/base64.hpp>
#include <test_peers/fault_peer.hpp>
#include <test_peers/test_certificate.hpp>
#include <test_peers/tinyproxy_process.hpp>

#include <gtest/gtest.h>

#include <algorithm>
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

const std::vector<std::string> tokens{"Qz9Sekret", "Lm2Proxysecret", "8Tq4Ysecret"};

// The forms in which a secret could leak: the distinctive tokens, and the Basic credentials.
std::vector<std::string> leak_forms() {
    std::vector<std::string> forms = tokens;
    for (const auto& pair : {credentials.user + ":" + credentials.password,
                             std::string(proxy_user) + ":" + proxy_password}) {
        forms.push_back(libbase64::encode(pair));
    }
    forms.push_back(libbase64::encode(credentials.password));
    forms.push_back(libbase64::encode(proxy_password));
    return forms;
}

class secrets_test : public ::testing::Test {
protected:
    secrets_test() : module(small_tree(), credentials) {}

    void TearDown() override {
        std::size_t views = 0;
        for (const auto& message : sent) {
            for (const auto& form : leak_forms()) {
                EXPECT_EQ(message.raw.find(form), std::string::npos)
                    << "\"" << form << "\" in " << message.raw.substr(0, 400);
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

}  // namespace
}  // namespace tarvolin::monitoring_modules::reliability
