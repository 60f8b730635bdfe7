#include "hash_combine.hpp"

#include <libresthelper/basic_authentication_provider.hpp>
#include <libresthelper/settings.hpp>

namespace tarvolin::monitoring_modules::libresthelper {

namespace {
// What std::hash gives an empty std::optional.
constexpr auto EMPTY_PROXY_HASH = static_cast<std::size_t>(-3333);
}  // namespace

std::size_t proxy_settings::get_hash() const noexcept {
    const std::hash<std::string> hash_text;
    std::size_t seed = 0;
    seed = detail::hash_combine(seed, hash_text(host));
    seed = detail::hash_combine(seed, port);
    seed = detail::hash_combine(seed, hash_text(user));
    return detail::hash_combine(seed, hash_text(password));
}

settings::settings(const std::string& schema, const std::string& host, std::optional<std::uint16_t> port,
                   const std::chrono::seconds& timeout)
    : server(schema, host, port), timeout(timeout) {}

settings& settings::add_header(const std::pair<std::string, std::string>& header) {
    // A later header with the same name replaces the earlier value.
    headers[header.first] = header.second;
    return *this;
}

std::size_t settings::get_hash() const noexcept {
    std::size_t seed = 0;
    seed = detail::hash_combine(seed, detail::hash_combine(0, std::hash<std::string>{}(server.get())));
    // Missing authentication counts as 0, so settings without it can be hashed.
    seed = detail::hash_combine(seed, authentication ? authentication->get_hash() : 0);
    seed = detail::hash_combine(seed, headers.get_hash());
    seed = detail::hash_combine(seed, cookies.get_hash());
    seed = detail::hash_combine(seed, static_cast<std::size_t>(timeout.count()));
    seed = detail::hash_combine(seed, proxy ? proxy->get_hash() : EMPTY_PROXY_HASH);
    return detail::hash_combine(seed, verify_tls ? 1 : 0);
}

bool settings::operator==(const settings& other) const {
    return server == other.server && authentication == other.authentication && headers == other.headers &&
           cookies == other.cookies && timeout == other.timeout && proxy == other.proxy &&
           verify_tls == other.verify_tls;
}

libstringutils::secret_mask secret_mask_of(const authentication_provider_interface* authentication,
                                           const std::optional<proxy_settings>& proxy) {
    std::vector<std::string> secrets;
    if (authentication != nullptr) {
        secrets = authentication->secrets();
    }
    if (proxy) {
        secrets.push_back(proxy->password);
        if (!proxy->user.empty()) {
            const auto forms = basic_token_forms(proxy->user, proxy->password);
            secrets.insert(secrets.end(), forms.begin(), forms.end());
        }
    }
    return libstringutils::secret_mask(secrets);
}

libstringutils::secret_mask secret_mask_of(const settings& rest_settings) {
    return secret_mask_of(rest_settings.authentication.get(), rest_settings.proxy);
}

}  // namespace tarvolin::monitoring_modules::libresthelper
