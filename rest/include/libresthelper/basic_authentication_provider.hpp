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

    // The forms of the header's token (basic_token_forms) and the password; none without a password.
    std::vector<std::string> secrets() const override;

private:
    std::string user;
    std::string password;
};

// The Basic token of user ":" password as a header carries it, and as other Base64 writers write
// the same bytes: without the "=" padding, and in the URL-safe alphabet ("-" and "_" for "+" and
// "/") with and without it; each form once. A server that echoes the token may write any of them,
// and each decodes to the password.
std::vector<std::string> basic_token_forms(const std::string& user, const std::string& password);

}  // namespace tarvolin::monitoring_modules::libresthelper
