/*
 * Keeps the channel definitions registered for a sensor, one per id, and answers whether an id is
 * among them. runtime_channels is a separate collection that is only looked up here, so
 * registering a definition does not make its channel known to the runtime.
 */
#include <libzorihelper/channel_map.hpp>
#include <libzorihelper/library_exceptions.hpp>

namespace tarvolin::monitoring_modules::libzorihelper::settings {

void channel_map::register_definition(const channels::dynamic_channel_options& definition) {
    // emplace never overwrites: a second definition with id 5 throws, and the first stays.
    if (!definitions.emplace(definition.id, definition).second) {
        throw utils::exceptions::channel_already_defined(std::to_string(definition.id), definition.name);
    }
}

bool channel_map::is_definition_registered(const channels::dynamic_channel_options& definition) const {
    return is_definition_registered(definition.id);
}

bool channel_map::is_definition_registered(const int& channel_id) const {
    return definitions.contains(channel_id);
}

bool channel_map::is_known_to_runtime(const int& channel_id) const {
    return runtime_channels.contains(channel_id);
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings
