#pragma once

#include <libresthelper/rest_request.hpp>
#include <libresthelper/rest_response.hpp>
#include <libresthelper/settings.hpp>

#include <cstddef>
#include <functional>
#include <memory>

namespace tarvolin::monitoring_modules::libresthelper {

// The largest response body a transport takes: no Redfish resource comes near it (the largest of
// the mockups has 226 KB), and a hostile server cannot make one request hold gigabytes.
inline constexpr std::size_t MAX_RESPONSE_BODY_BYTES = 33554432;  // 32 MiB

// The REST transport: one HTTP exchange per call with the server of its settings. A failing
// HTTP status is a normal response; transfer failures are REST exceptions.
class rest_interface {
public:
    explicit rest_interface(settings rest_settings) : rest_settings(std::move(rest_settings)) {}
    virtual ~rest_interface() = default;

    virtual rest_response get_response(const rest_request& request) = 0;

    settings rest_settings;
};

// A libcurl transport made from a copy of the settings.
std::unique_ptr<rest_interface> create_rest(const settings& rest_settings);

// The stateless transport factory that the module registers with the service container.
std::function<std::unique_ptr<rest_interface>(settings)> get_rest_helper_factory();

}  // namespace tarvolin::monitoring_modules::libresthelper
