#pragma once

#include <test_peers/temp_dir.hpp>

#include <string>

namespace tarvolin::monitoring_modules::test_peers {

// A self-signed certificate for 127.0.0.1 and localhost, made with the openssl command in a
// temporary directory of its own.
class test_certificate final {
public:
    test_certificate();

    const std::string& certificate_path() const { return certificate; }
    const std::string& key_path() const { return key; }

private:
    temp_dir dir;
    std::string certificate;
    std::string key;
};

}  // namespace tarvolin::monitoring_modules::test_peers
