/*
 * Builds the libcurl transport from settings and hands it out as a rest_interface, either directly
 * or through a factory function that makes a new one on each call.
 */
#include "impl_curl.hpp"

#include <libresthelper/rest_interface.hpp>

namespace tarvolin::monitoring_modules::libresthelper {

std::unique_ptr<rest_interface> create_rest(const settings& rest_settings) {
    return std::make_unique<impl_curl>(rest_settings);
}

std::function<std::unique_ptr<rest_interface>(settings)> get_rest_helper_factory() {
    return [](settings rest_settings) { return create_rest(rest_settings); };
}

}  // namespace tarvolin::monitoring_modules::libresthelper
