#pragma once

#include <libzorihelper/channel_map.hpp>
#include <libzorihelper/dynamic_channel_options.hpp>
#include <libzorihelper/serializable_interface.hpp>

#include <functional>
#include <memory>

// The channel rule of a sensor's data: each definition is registered once in the sensor's channel
// map, and announced to the host once, only when the host did not list its id at creation.
namespace tarvolin::monitoring_modules::libzorihelper::channels {

using message_sender = std::function<void(const messaging::serializable_interface&)>;

// Registers the definition unless its id is registered, then, unless the host knows the id,
// sends a dynamic_channel for the sensor with a copy of it. A failed send leaves the definition
// registered. Throws channel_map_not_initialized for an empty map.
void add_channel(const std::shared_ptr<settings::channel_map>& channels, int sensor_id,
                 const dynamic_channel_options& definition, const message_sender& send);

// True when the host knows the id or a definition is registered under it; sends nothing.
// Throws channel_map_not_initialized for an empty map.
bool channel_exists(const std::shared_ptr<settings::channel_map>& channels, int channel_id);

}  // namespace tarvolin::monitoring_modules::libzorihelper::channels
