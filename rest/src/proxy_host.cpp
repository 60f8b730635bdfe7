#include <libresthelper/proxy_settings.hpp>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace tarvolin::monitoring_modules::libresthelper {

namespace {

bool is_ipv6_address(std::string_view text) {
    in6_addr address{};
    return ::inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

bool is_host_name(std::string_view text) {
    if (!text.empty() && text.back() == '.') {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return false;
    }
    for (std::size_t begin = 0; begin <= text.size();) {
        const auto end = std::min(text.find('.', begin), text.size());
        const auto label = text.substr(begin, end - begin);
        const auto allowed = [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        };
        if (label.empty() || !std::all_of(label.begin(), label.end(), allowed)) {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

// After a host: a port (":" and digits, or ":" alone) or a path.
proxy_host_fault fault_after_host(std::string_view rest) {
    if (rest.front() == ':' &&
        std::all_of(rest.begin() + 1, rest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return proxy_host_fault::port;
    }
    return rest.find_first_of("/?#") != std::string_view::npos ? proxy_host_fault::path : proxy_host_fault::no_host;
}

}  // namespace

proxy_host_fault proxy_host_fault_of(std::string_view host) {
    if (host.find("://") != std::string_view::npos) {
        return proxy_host_fault::scheme;
    }
    if (host.find('@') != std::string_view::npos) {
        return proxy_host_fault::user_info;
    }
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos || !is_ipv6_address(host.substr(1, close - 1))) {
            return proxy_host_fault::no_host;
        }
        return close + 1 == host.size() ? proxy_host_fault::none : fault_after_host(host.substr(close + 1));
    }
    const auto end_of_host = host.find_first_of("/?#");
    if (end_of_host != std::string_view::npos) {
        return proxy_host_fault::path;
    }
    if (is_ipv6_address(host)) {
        return proxy_host_fault::none;
    }
    const auto colon = host.find(':');
    if (colon != std::string_view::npos) {
        return is_host_name(host.substr(0, colon)) ? fault_after_host(host.substr(colon)) : proxy_host_fault::no_host;
    }
    return is_host_name(host) ? proxy_host_fault::none : proxy_host_fault::no_host;
}

}  // namespace tarvolin::monitoring_modules::libresthelper
