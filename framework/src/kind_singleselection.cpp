/*
 * Converts the IP version setting through a table with two exact texts per version: "1" gives
 * ipv6, while "ipv6" throws because case counts.
 */
#include <libzorihelper/kind_singleselection.hpp>

namespace tarvolin::monitoring_modules::libzorihelper::settings {

template <>
ip_version from_string<ip_version>(const std::string& text) {
    static constexpr std::array<utils::enum_name<ip_version>, 4> texts{{
        {ip_version::ipv4, "IPv4"},
        {ip_version::ipv4, "0"},
        {ip_version::ipv6, "IPv6"},
        {ip_version::ipv6, "1"},
    }};
    return detail::select(text, texts, "ipversion");
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings
