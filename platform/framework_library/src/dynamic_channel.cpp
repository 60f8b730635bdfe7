/*
 * Describes one channel of a sensor to the host as a JSON message. The constructor takes over a
 * complete options record, and serialize nests that record under "channel", so the sensor's id and
 * the channel's own id stay apart.
 */
#include "message_json.hpp"

#include <libzorihelper/dynamic_channel.hpp>

#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::channels {

namespace {

// Every field by its code name, in declaration order, so that the host sees the whole record.
messaging::detail::json options_json(const dynamic_channel_options& options) {
    // The library makes an object of this list only because each inner pair starts with a string;
    // one entry without a name would turn the whole record into an array. Limits are written
    // whether or not their has_limit flag is set, so a reader must check the flag before using the
    // number.
    return {{"id", options.id},
            {"name", options.name},
            {"text_option_1", options.text_option_1},
            {"mode", static_cast<std::int32_t>(options.mode)},
            {"unit", options.unit},
            {"custom_unit", options.custom_unit},
            {"int_option_1", options.int_option_1},
            {"int_option_2", options.int_option_2},
            {"int_option_3", options.int_option_3},
            {"flag_option_1", options.flag_option_1},
            {"flag_option_2", options.flag_option_2},
            {"flag_option_3", options.flag_option_3},
            {"int_option_4", options.int_option_4},
            {"int_option_5", options.int_option_5},
            {"limits_enabled", options.limits_enabled},
            {"has_limit_1", options.has_limit_1},
            {"limit_1", options.limit_1},
            {"has_limit_2", options.has_limit_2},
            {"limit_2", options.limit_2},
            {"has_limit_3", options.has_limit_3},
            {"limit_3", options.limit_3},
            {"has_limit_4", options.has_limit_4},
            {"limit_4", options.limit_4},
            {"text_option_2", options.text_option_2},
            {"text_option_3", options.text_option_3},
            {"lookup", options.lookup},
            {"flag_option_4", options.flag_option_4},
            {"double_option", options.double_option}};
}

}  // namespace

// Parameters and members share names. Inside the parentheses the parameter is meant, so the move
// empties the by-value copy and not the caller's record.
dynamic_channel::dynamic_channel(int sensor_id, dynamic_channel_options options)
    : sensor_id(sensor_id), options(std::move(options)) {}

std::string dynamic_channel::serialize() const {
    return messaging::detail::dump(
        {{"type", "dynamic_channel"}, {"sensor_id", sensor_id}, {"channel", options_json(options)}});
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::channels
