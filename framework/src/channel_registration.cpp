/*
 * Adds a channel definition to a sensor's channel map and announces it to the host, unless the
 * definition is already registered or the host already knows its id.
 */
#include <libzorihelper/channel_registration.hpp>
#include <libzorihelper/dynamic_channel.hpp>
#include <libzorihelper/exceptions.hpp>

namespace tarvolin::monitoring_modules::libzorihelper::channels {

void add_channel(const std::shared_ptr<settings::channel_map>& channels, int sensor_id,
                 const dynamic_channel_options& definition, const message_sender& send) {
    if (!channels) {
        throw utils::exceptions::channel_map_not_initialized();
    }
    if (channels->is_definition_registered(definition)) {
        return;
    }
    // Registering comes before sending, so when the send throws the definition stays registered
    // and a repeated call returns early without announcing it again.
    channels->register_definition(definition);
    if (channels->is_known_to_runtime(definition.id)) {
        return;
    }
    send(dynamic_channel(sensor_id, definition));
}

bool channel_exists(const std::shared_ptr<settings::channel_map>& channels, int channel_id) {
    if (!channels) {
        throw utils::exceptions::channel_map_not_initialized();
    }
    return channels->is_known_to_runtime(channel_id) || channels->is_definition_registered(channel_id);
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::channels
