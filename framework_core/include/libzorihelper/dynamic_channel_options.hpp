#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::channels {

// How a channel's values are reported; every channel of this module reports 64-bit integers.
enum class value_mode : std::int32_t {
    integer = 1,
};

// The definition of one channel, announced to the host with every field. The sensors set the
// unit kind and int_option_3 directly and the rest through the setters, whose rules keep the
// unit kind consistent: the last call wins.
struct dynamic_channel_options {
    template <class Channel>
        requires std::is_enum_v<Channel> || std::is_integral_v<Channel>
    dynamic_channel_options(const Channel& channel, const std::string& name, const value_mode& mode)
        : id(static_cast<std::int32_t>(channel)), name(name), mode(mode) {}

    // Stores the text; a non-empty one makes the unit kind 8 (custom unit).
    dynamic_channel_options& set_custom_unit(std::string text) {
        custom_unit = std::move(text);
        if (!custom_unit.empty()) {
            unit = 8;
        }
        return *this;
    }

    // Stores the lookup name; a non-empty one makes the unit kind 0 (value lookup).
    dynamic_channel_options& set_lookup(std::string lookup_name) {
        lookup = std::move(lookup_name);
        if (!lookup.empty()) {
            unit = 0;
        }
        return *this;
    }

    // The upper warning limit.
    dynamic_channel_options& set_limit_2(double value) {
        limit_2 = value;
        has_limit_2 = true;
        limits_enabled = true;
        return *this;
    }

    // The upper error limit.
    dynamic_channel_options& set_limit_4(double value) {
        limit_4 = value;
        has_limit_4 = true;
        limits_enabled = true;
        return *this;
    }

    bool operator==(const dynamic_channel_options&) const = default;

    std::int32_t id;
    std::string name;  // the name key, "channel." and the channel enumerator's name
    std::string text_option_1;
    value_mode mode;
    std::int32_t unit = 0;
    std::string custom_unit;
    std::int32_t int_option_1 = 0;
    std::int32_t int_option_2 = 0;
    std::int32_t int_option_3 = 0;
    bool flag_option_1 = false;
    bool flag_option_2 = true;
    bool flag_option_3 = true;
    std::int32_t int_option_4 = 0;
    std::int32_t int_option_5 = 0;
    bool limits_enabled = false;
    bool has_limit_1 = false;
    double limit_1 = 0.0;
    bool has_limit_2 = false;
    double limit_2 = 0.0;
    bool has_limit_3 = false;
    double limit_3 = 0.0;
    bool has_limit_4 = false;
    double limit_4 = 0.0;
    std::string text_option_2;
    std::string text_option_3;
    std::string lookup;  // a value lookup of the module description
    bool flag_option_4 = false;
    double double_option = 1.0;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::channels
