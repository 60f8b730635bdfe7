#pragma once

#include <fake_redfish/server_options.hpp>

#include <openssl/ssl.h>

#include <memory>

namespace tarvolin::monitoring_modules::fake_redfish {

// The server side TLS set-up: certificate chain and key, TLS 1.2 or later.
class tls_context final {
public:
    // Raises exceptions::server_error when the files cannot be loaded or do not match.
    explicit tls_context(const tls_files& files);

    // A new session for an accepted socket (not yet handshaken); null on failure.
    std::unique_ptr<SSL, decltype(&SSL_free)> new_session(int fd) const;

private:
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_;
};

}  // namespace tarvolin::monitoring_modules::fake_redfish
