#pragma once

#include <libzorihelper/exceptions.hpp>

// The framework library's own failures, beside the framework family they extend. Each class is
// raised with one catalog entry; arguments are placed in the order of its placeholders.
namespace tarvolin::monitoring_modules::libzorihelper::utils::exceptions {

// Raisers use catalog_error<Entry> through the named aliases below.
template <const auto& Entry>
class catalog_error final : public libi18n::_i18n_exception<exception> {
public:
    template <class... Args>
    explicit catalog_error(const Args&... args) : _i18n_exception(Entry(args...)) {}
};

// No function registered for the kind a settings block names (text: what is missing).
using sensor_registry_error = catalog_error<i18n_strings::libzorihelper_error_sensor_registry>;
using sensor_already_registered = catalog_error<i18n_strings::libzorihelper_error_sensor_already_registered>;
using sensor_not_in_sensor_stock = catalog_error<i18n_strings::libzorihelper_error_sensor_not_in_sensor_stock>;
using channel_already_defined = catalog_error<i18n_strings::libzorihelper_error_channel_already_defined>;
using channel_not_defined = catalog_error<i18n_strings::libzorihelper_error_channel_not_defined>;
using setting_invalid = catalog_error<i18n_strings::libzorihelper_error_setting_invalid>;
using setting_invalid_less_min = catalog_error<i18n_strings::libzorihelper_error_setting_invalid_less_min>;
using setting_invalid_bigger_max = catalog_error<i18n_strings::libzorihelper_error_setting_invalid_bigger_max>;
using string_too_long = catalog_error<i18n_strings::libzorihelper_error_string_too_long>;
using regex_pattern_mismatch = catalog_error<i18n_strings::libzorihelper_error_regex_pattern_mismatch>;
using regex_pattern_invalid = catalog_error<i18n_strings::libzorihelper_error_regex_pattern_invalid>;
// A settings block that is refused (what is wrong, the block's size).
using message_deserialization_failed =
    catalog_error<i18n_strings::libzorihelper_error_message_deserialization_failed>;
// A message too large for the callback's 32-bit size (its size, the limit).
using message_too_long = catalog_error<i18n_strings::libzorihelper_error_message_too_long>;

}  // namespace tarvolin::monitoring_modules::libzorihelper::utils::exceptions
