#pragma once

#include <libzorihelper/enum_names.hpp>
#include <libzorihelper/exceptions.hpp>

#include <cstdint>
#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::settings {

enum class logging : std::int32_t {
    disabled = 0,
    enabled = 1,
};

enum class ip_version : std::int32_t {
    ipv4 = 0,
    ipv6 = 1,
};

// The accepted texts of a single-selection enumeration E and the selection type's name, given by
// a specialisation: `static constexpr std::string_view name` and `static constexpr std::array<
// utils::enum_name<E>, N> options`, tried in their order.
template <class E>
struct selection_options;

template <>
struct selection_options<logging> {
    static constexpr std::string_view name = "logging";
    static constexpr std::array<utils::enum_name<logging>, 2> options{{
        {logging::disabled, "disabled"},
        {logging::enabled, "enabled"},
    }};
};

namespace detail {

// The first option whose text equals the whole text, byte for byte; otherwise
// setting_selection_parse_error with the text and the selection name.
template <class E, std::size_t N>
E select(const std::string& text, const std::array<utils::enum_name<E>, N>& options, std::string_view name) {
    for (const auto& option : options) {
        if (text == option.name) {
            return option.value;
        }
    }
    throw utils::exceptions::setting_selection_parse_error(text, std::string(name));
}

}  // namespace detail

namespace kind_singleselection {

template <class E>
E parse_and_validate(const std::string& text) {
    return detail::select(text, selection_options<E>::options, selection_options<E>::name);
}

}  // namespace kind_singleselection

// A setting text converted to an enumeration; the error names the setting's key.
template <class E>
E from_string(const std::string& text);

// "IPv4" or "0", "IPv6" or "1".
template <>
ip_version from_string<ip_version>(const std::string& text);

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings
