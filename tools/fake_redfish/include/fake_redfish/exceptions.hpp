#pragma once

#include <stdexcept>
#include <string>

namespace tarvolin::monitoring_modules::fake_redfish::exceptions {

// The server could not be set up: tree folder missing, port taken, TLS files unusable.
class server_error final : public std::runtime_error {
public:
    explicit server_error(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace tarvolin::monitoring_modules::fake_redfish::exceptions
