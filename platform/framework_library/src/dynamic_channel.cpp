#include "message_json.hpp"

#include <libzorihelper/dynamic_channel.hpp>

#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::channels {

namespace {

// Every field by its code name, in declaration order, so that the host sees the whole record.
void write_options(std::string& out, const dynamic_channel_options& options) {
    messaging::detail::object_writer(out)
        .integer("id", options.id)
        .text("name", options.name)
        .text("text_option_1", options.text_option_1)
        .integer("mode", static_cast<std::int32_t>(options.mode))
        .integer("unit", options.unit)
        .text("custom_unit", options.custom_unit)
        .integer("int_option_1", options.int_option_1)
        .integer("int_option_2", options.int_option_2)
        .integer("int_option_3", options.int_option_3)
        .flag("flag_option_1", options.flag_option_1)
        .flag("flag_option_2", options.flag_option_2)
        .flag("flag_option_3", options.flag_option_3)
        .integer("int_option_4", options.int_option_4)
        .integer("int_option_5", options.int_option_5)
        .flag("limits_enabled", options.limits_enabled)
        .flag("has_limit_1", options.has_limit_1)
        .decimal("limit_1", options.limit_1)
        .flag("has_limit_2", options.has_limit_2)
        .decimal("limit_2", options.limit_2)
        .flag("has_limit_3", options.has_limit_3)
        .decimal("limit_3", options.limit_3)
        .flag("has_limit_4", options.has_limit_4)
        .decimal("limit_4", options.limit_4)
        .text("text_option_2", options.text_option_2)
        .text("text_option_3", options.text_option_3)
        .text("lookup", options.lookup)
        .flag("flag_option_4", options.flag_option_4)
        .decimal("double_option", options.double_option)
        .close();
}

}  // namespace

// Parameters and members share names. Inside the parentheses the parameter is meant, so the move
// empties the by-value copy and not the caller's record.
dynamic_channel::dynamic_channel(int sensor_id, dynamic_channel_options options)
    : sensor_id(sensor_id), options(std::move(options)) {}

std::string dynamic_channel::serialize() const {
    std::string out;
    messaging::detail::object_writer channel(out);
    channel.text("type", "dynamic_channel").integer("sensor_id", sensor_id);
    write_options(channel.member("channel"), options);
    channel.close();
    return out;
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::channels
