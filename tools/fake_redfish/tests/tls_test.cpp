/*
 * Checks the server over TLS, using a certificate made afresh in each test's own folder. The
 * fixture creates the pair in SetUp, tls_options hands it to the server, and trusting_client
 * verifies the server against that same certificate. The tests cover normal requests, clients that
 * fail before sending a request, faults and missing credentials over TLS, and certificate files
 * that the server has to reject when it is constructed.
 */
#include "test_support.hpp"

#include <fake_redfish/exceptions.hpp>
#include <fake_redfish/fake_redfish_server.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarvolin::monitoring_modules::fake_redfish {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

// Makes a throw-away self-signed certificate for 127.0.0.1; false when openssl is not at hand.
bool make_certificate(const fs::path& certificate, const fs::path& key) {
    // The address is put in subjectAltName because the clients connect by IP and check it against
    // the certificate. -nodes leaves the key without a passphrase, so nothing prompts for one.
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
        " -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1"
        " -keyout '" +
        key.string() + "' -out '" + certificate.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class tls_test : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so a machine without openssl
        // reports skips instead of failures.
        if (!make_certificate(certificate(), key())) {
            GTEST_SKIP() << "openssl could not make a certificate";
        }
    }

    fs::path certificate() const { return folder_.path() / "cert.pem"; }
    fs::path key() const { return folder_.path() / "key.pem"; }

    server_options tls_options() const {
        auto options = options_for(small_tree());
        options.tls = tls_files{certificate(), key()};
        return options;
    }

    std::unique_ptr<httplib::SSLClient> trusting_client(const fake_redfish_server& server) const {
        auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", server.port());
        // The certificate is self-signed and so is its own issuer; naming it as the CA file is
        // what lets verification succeed.
        client->set_ca_cert_path(certificate().c_str());
        client->enable_server_certificate_verification(true);
        client->set_basic_auth(test_credentials.user.c_str(), test_credentials.password.c_str());
        client->set_connection_timeout(2);
        client->set_read_timeout(5);
        return client;
    }

    temporary_folder folder_;
};

TEST_F(tls_test, serves_over_a_verified_connection) {
    fake_redfish_server server(tls_options());
    EXPECT_EQ(server.base_url(), "https://127.0.0.1:" + std::to_string(server.port()));
    const auto client = trusting_client(server);
    // Keep-alive lets the three requests share one connection, which the count of 1 after the loop
    // relies on.
    client->set_keep_alive(true);
    for (const char* target : {"/redfish", "/redfish/v1/", "/redfish/v1/Systems/1?x"}) {
        SCOPED_TRACE(target);
        const auto result = client->Get(target);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    }
    EXPECT_EQ(server.connection_count(), 1u);
    // The last target ends in "?x", and the query is recorded without its question mark.
    EXPECT_EQ(server.requests().back().query, "x");
}

TEST_F(tls_test, refuses_what_is_not_tls_and_is_not_trusted_blindly) {
    fake_redfish_server server(tls_options());

    httplib::Client plain("127.0.0.1", server.port());
    plain.set_read_timeout(2);
    EXPECT_FALSE(plain.Get("/redfish"));

    httplib::SSLClient untrusting("127.0.0.1", server.port());
    untrusting.enable_server_certificate_verification(true);  // against the system's store
    // The throw-away certificate is not in the system's store, so the client itself breaks off the
    // handshake.
    EXPECT_FALSE(untrusting.Get("/redfish"));

    // Both attempts were connections, neither got as far as a request.
    EXPECT_EQ(server.connection_count(), 2u);
    EXPECT_TRUE(server.requests().empty());

    // A trusted request after the two failures shows that they did not stop the server from
    // serving.
    const auto client = trusting_client(server);
    EXPECT_EQ(client->Get("/redfish")->status, 200);
}

TEST_F(tls_test, faults_apply_over_tls) {
    fake_redfish_server server(tls_options());
    // The fault is bound to one path: the client gets no response at all for /redfish/v1, while
    // /redfish still answers 200.
    server.set_fault("/redfish/v1", {.close_connection = true});
    const auto client = trusting_client(server);
    EXPECT_FALSE(client->Get("/redfish/v1"));
    EXPECT_EQ(client->Get("/redfish")->status, 200);
    httplib::SSLClient anonymous("127.0.0.1", server.port());
    // Verification is off so that the handshake succeeds and the 401 can only come from the
    // missing credentials.
    anonymous.enable_server_certificate_verification(false);
    EXPECT_EQ(anonymous.Get("/redfish")->status, 401);
}

TEST_F(tls_test, refuses_unusable_files) {
    const auto other_certificate = folder_.path() / "other-cert.pem";
    const auto other_key = folder_.path() / "other-key.pem";
    // This second pair is valid in itself, so the last case below can fail only because key and
    // certificate do not belong together.
    ASSERT_TRUE(make_certificate(other_certificate, other_key));
    write_file(folder_.path() / "garbage.pem", "not a certificate");

    struct files_case {
        const char* name;
        fs::path certificate;
        fs::path key;
    };
    // Each case has a single defect and is otherwise usable, so a throw points at that defect.
    const std::vector<files_case> cases{
        {"missing certificate", folder_.path() / "absent.pem", key()},
        {"missing key", certificate(), folder_.path() / "absent.pem"},
        {"garbage certificate", folder_.path() / "garbage.pem", key()},
        {"key of another certificate", certificate(), other_key},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = options_for(small_tree());
        options.tls = tls_files{c.certificate, c.key};
        // The error has to come from the constructor, before any client connects.
        EXPECT_THROW(fake_redfish_server server(options), exceptions::server_error);
    }
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::fake_redfish
