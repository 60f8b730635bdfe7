#pragma once

#include <libzorihelper/dynamic_channel_options.hpp>

#include <string>
#include <unordered_map>

namespace tarvolin::monitoring_modules::libzorihelper::settings {

// One sensor's channel bookkeeping: the channels the host knew when it created the sensor, and
// the definitions the sensor has registered since. Only `definitions` changes, and only grows.
class channel_map final {
public:
    explicit channel_map(const std::unordered_map<int, std::string>& runtime_channels)
        : runtime_channels(runtime_channels) {}

    // Records a copy under its id; an id registered before raises channel_already_defined.
    void register_definition(const channels::dynamic_channel_options& definition);
    bool is_definition_registered(const channels::dynamic_channel_options& definition) const;
    bool is_definition_registered(const int& channel_id) const;
    bool is_known_to_runtime(const int& channel_id) const;

    std::unordered_map<int, std::string> runtime_channels;
    std::unordered_map<int, channels::dynamic_channel_options> definitions;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings
