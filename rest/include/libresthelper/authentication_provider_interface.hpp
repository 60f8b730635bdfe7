#pragma once

#include <libresthelper/url_encoded_string.hpp>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tarvolin::monitoring_modules::libresthelper {

// Gives the transport the one header that authenticates a request.
class authentication_provider_interface {
public:
    virtual ~authentication_provider_interface() = default;

    // Header name and value for a request to url.
    virtual std::pair<std::string, std::string> create_authorization_header(const url_encoded_string& url) = 0;

    virtual std::size_t get_hash() const noexcept = 0;

    // The texts of the credential that must never be shown: what its header carries and what
    // that is made of. None by default.
    virtual std::vector<std::string> secrets() const { return {}; }
};

}  // namespace tarvolin::monitoring_modules::libresthelper
