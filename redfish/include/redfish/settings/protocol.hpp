#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <libzorihelper/enum_names.hpp>
#include <libzorihelper/kind_singleselection.hpp>

namespace tarvolin::monitoring_modules::redfish::settings {

// The service's URL scheme.
enum class protocol : std::int32_t {
    https = 0,
    http = 1,
};

// The names are the setting's option texts and the scheme texts alike, tried in this order.
inline constexpr std::array<libzorihelper::utils::enum_name<protocol>, 2> protocol_names{{
    {protocol::https, "https"},
    {protocol::http, "http"},
}};

// "https" or "http"; the empty text for a value outside the enumeration.
constexpr std::string_view protocol_name(protocol value) noexcept {
    return libzorihelper::utils::name_of(protocol_names, value);
}

}  // namespace tarvolin::monitoring_modules::redfish::settings

// The selection instance: kind_singleselection::parse_and_validate<protocol> accepts exactly the
// option texts and raises setting_selection_parse_error with the text and "protocol" otherwise.
template <>
struct tarvolin::monitoring_modules::libzorihelper::settings::selection_options<
    tarvolin::monitoring_modules::redfish::settings::protocol> {
    static constexpr std::string_view name = "protocol";
    static constexpr auto& options = tarvolin::monitoring_modules::redfish::settings::protocol_names;
};
