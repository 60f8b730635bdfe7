#pragma once

#include <libzorihelper/data_wrapper_interface.hpp>
#include <libzorihelper/kind_singleselection.hpp>
#include <libzorihelper/secure_string.hpp>

#include <cstdint>
#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::settings {

// The settings the host passes with every create, meta-scan and check call under plain keys.
// Every settings class of a sensor, meta-scan or check derives from it, so that the templates
// reach "host" and "logging" as members of the settings.
class base_settings {
public:
    // Reads "host", "logging", "timeout", "tarvolincloudapikey", "ipversion" and "interval" in
    // this order and throws at the first failure; only an absent "interval" has a default (60).
    explicit base_settings(const data_wrapper_interface& wrapper);

    std::string host;
    settings::logging logging;
    std::int64_t interval;
    std::int64_t timeout;
    secure_string cloud_api_key;
    ip_version ipversion;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings
