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

// The most bytes that the header lines a transport adds to one request may take in all (the
// Authorization and Cookie lines among them), and that the proxy's Basic credentials may take in
// the CONNECT request; a request beyond it fails before it is sent. libcurl 7.88 builds a
// request's head, its request line and its own lines included, in a buffer of 1 MiB and fails
// with a bare "Out of memory" beyond it; servers take far less (8 to 16 KiB is common). The Basic
// line of the longest credentials that the Redfish settings admit takes under 3 KiB.
inline constexpr std::size_t MAX_REQUEST_HEADER_BYTES = 65536;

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
