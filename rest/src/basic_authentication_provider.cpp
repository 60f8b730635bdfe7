/*
 * Builds the Basic Authorization header from a stored user and password, and lists the texts that
 * would reveal that password so that callers can mask them. Header and mask list encode the same
 * "user:password" text, so a change to one must be made in the other.
 */
#include <libbase64/base64.hpp>
#include <libresthelper/basic_authentication_provider.hpp>
#include "hash_combine.hpp"

#include <algorithm>
#include <functional>

namespace tarvolin::monitoring_modules::libresthelper {

basic_authentication_provider::basic_authentication_provider(std::string user, std::string password)
    : user(std::move(user)), password(std::move(password)) {}

std::pair<std::string, std::string> basic_authentication_provider::create_authorization_header(
    const url_encoded_string& /*url*/) {
    return {"Authorization", "Basic " + libbase64::encode(user + ":" + password)};
}

std::vector<std::string> basic_authentication_provider::secrets() const {
    // Without a password the token holds only the user name, which is no secret.
    if (password.empty()) {
        return {};
    }
    auto forms = basic_token_forms(user, password);
    forms.push_back(password);
    return forms;
}

std::vector<std::string> basic_token_forms(const std::string& user, const std::string& password) {
    std::vector<std::string> forms{libbase64::encode(user + ":" + password)};
    // The URL-safe alphabet differs only in these two characters, so other tokens need no second
    // form.
    if (forms.front().find_first_of("+/") != std::string::npos) {
        auto url_safe = forms.front();
        std::replace(url_safe.begin(), url_safe.end(), '+', '-');
        std::replace(url_safe.begin(), url_safe.end(), '/', '_');
        forms.push_back(std::move(url_safe));
    }
    // The count is taken before the loop, so the unpadded copies appended here are not visited.
    // For user "u" and password "pw", "dTpwdw==" also yields "dTpwdw".
    for (std::size_t i = 0, padded = forms.size(); i < padded; ++i) {
        if (forms[i].back() == '=') {
            forms.push_back(forms[i].substr(0, forms[i].find('=')));
        }
    }
    return forms;
}

std::size_t basic_authentication_provider::get_hash() const noexcept {
    const std::hash<std::string> hash_text;
    // Chaining makes the result depend on which text is the user and which the password.
    return detail::hash_combine(detail::hash_combine(0, hash_text(user)), hash_text(password));
}

}  // namespace tarvolin::monitoring_modules::libresthelper
