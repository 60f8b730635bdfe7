#pragma once

#include <libresthelper/authentication_provider_interface.hpp>

#include <string>

namespace tarvolin::monitoring_modules::libresthelper {

// HTTP Basic authentication from a user name and a password.
class basic_authentication_provider final : public authentication_provider_interface {
public:
    basic_authentication_provider(std::string user, std::string password);

    // "Authorization: Basic " and the Base64 of user ":" password; the URL is not used.
    std::pair<std::string, std::string> create_authorization_header(const url_encoded_string& url) override;

    std::size_t get_hash() const noexcept override;

    // The Base64 token of the header and the password; none without a password.
    std::vector<std::string> secrets() const override;

private:
    std::string user;
    std::string password;
};

}  // namespace tarvolin::monitoring_modules::libresthelper
