/*
 * Builds one OpenSSL server context from a PEM certificate chain and key, then derives a session
 * from it for each socket. The constructor either completes or throws server_error with the queued
 * OpenSSL messages appended, while new_session reports failure through a null pointer.
 */
#include "tls_context.hpp"

#include <fake_redfish/exceptions.hpp>

#include <openssl/err.h>

#include <string>

namespace tarvolin::monitoring_modules::fake_redfish {

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::string detail;
    // ERR_get_error removes the entry it returns and gives 0 at the end, so this also empties the
    // thread's error queue.
    while (const unsigned long code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        detail += detail.empty() ? ": " : "; ";
        detail += text;
    }
    throw exceptions::server_error(what + detail);
}

}  // namespace

tls_context::tls_context(const tls_files& files) : context_(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free) {
    if (!context_) {
        fail("cannot create TLS context");
    }
    SSL_CTX_set_min_proto_version(context_.get(), TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(context_.get(), files.certificate.c_str()) != 1) {
        fail("cannot load certificate " + files.certificate.string());
    }
    if (SSL_CTX_use_PrivateKey_file(context_.get(), files.private_key.c_str(), SSL_FILETYPE_PEM) != 1) {
        fail("cannot load private key " + files.private_key.string());
    }
    if (SSL_CTX_check_private_key(context_.get()) != 1) {
        fail("private key does not match the certificate");
    }
}

std::unique_ptr<SSL, decltype(&SSL_free)> tls_context::new_session(int fd) const {
    std::unique_ptr<SSL, decltype(&SSL_free)> session(SSL_new(context_.get()), &SSL_free);
    // The session does not take over the descriptor: the caller keeps it open during use and
    // closes it.
    if (session && SSL_set_fd(session.get(), fd) != 1) {
        session.reset();
    }
    return session;
}

}  // namespace tarvolin::monitoring_modules::fake_redfish
