#pragma once

#include <libzorihelper/dynamic_channel_options.hpp>
#include <libzorihelper/serializable_interface.hpp>

#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::channels {

// The announcement of one channel definition of a sensor.
class dynamic_channel final : public messaging::serializable_interface {
public:
    dynamic_channel(int sensor_id, dynamic_channel_options options);

    std::string serialize() const override;

    int sensor_id;
    dynamic_channel_options options;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::channels
