/*
 * Builds the HTTP Basic credential from a stored user and password, and names the parts of it that
 * must be masked in texts.
 */
#include <libbase64/base64.hpp>
#include <libresthelper/basic_authentication_provider.hpp>
#include "hash_combine.hpp"

#include <functional>

namespace tarvolin::monitoring_modules::libresthelper {

basic_authentication_provider::basic_authentication_provider(std::string user, std::string password)
    : user(std::move(user)), password(std::move(password)) {}

std::pair<std::string, std::string> basic_authentication_provider::create_authorization_header(
    const url_encoded_string& /*url*/) {
    // User "a" and password "b" give "a:b", sent as "Basic YTpi".
    return {"Authorization", "Basic " + libbase64::encode(user + ":" + password)};
}

std::vector<std::string> basic_authentication_provider::secrets() const {
    // Without a password the token holds only the user name, which is no secret.
    if (password.empty()) {
        return {};
    }
    // The token must be built exactly as in create_authorization_header, or masking would miss it.
    return {libbase64::encode(user + ":" + password), password};
}

std::size_t basic_authentication_provider::get_hash() const noexcept {
    const std::hash<std::string> hash_text;
    // Chained rather than summed, so swapping user and password normally changes the hash.
    return detail::hash_combine(detail::hash_combine(0, hash_text(user)), hash_text(password));
}

}  // namespace tarvolin::monitoring_modules::libresthelper
