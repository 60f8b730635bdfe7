#include "run_program.hpp"

#include <test_peers/test_certificate.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarvolin::monitoring_modules::test_peers {

test_certificate::test_certificate() : certificate(dir.file("cert.pem")), key(dir.file("key.pem")) {
    const auto log = dir.file("openssl.log");
    const auto pid = detail::start_program(
        "/usr/bin/openssl",
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
         "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", key,
         "-out", certificate},
        log);
    // A non-zero result puts what the run left in the log into the exception.
    if (detail::wait_for(pid) != 0) {
        std::ostringstream output;
        output << std::ifstream(log).rdbuf();
        throw std::runtime_error("openssl could not make a certificate: " + output.str());
    }
}

}  // namespace tarvolin::monitoring_modules::test_peers
