#pragma once

#include <libzorihelper/data_wrapper_interface.hpp>
#include <libzorihelper/sensor_data_wrapper.hpp>
#include <libzorihelper/sensor_dispatcher.hpp>
#include <libzorihelper/service_container.hpp>

#include <memory>
#include <string>

// Meta-scans and checks registered by name, each built for one call and destroyed before it
// returns. A class derives from metascans::metascan_base<S> or checks::check_base<S>, which name
// S as settings_type. Runners capture nothing and catch nothing.
namespace tarvolin::monitoring_modules::libzorihelper::module {

template <class Metascan>
void sensor_dispatcher::register_meta_as(const std::string& name) {
    metas.emplace(name, [](std::shared_ptr<service_container> container, int sensor_id, unsigned request_id,
                           const settings::sensor_data_wrapper& wrapper) {
        using Settings = typename Metascan::settings_type;
        const Settings metascan_settings(static_cast<const settings::data_wrapper_interface&>(wrapper));
        Metascan metascan(std::move(container), request_id, sensor_id, metascan_settings);
        metascan.execute_meta_scan();
    });
}

template <class Check>
void sensor_dispatcher::register_check_as(const std::string& name) {
    checks.emplace(name, [](std::shared_ptr<service_container> container, int check_id,
                            const settings::sensor_data_wrapper& wrapper) {
        using Settings = typename Check::settings_type;
        const Settings check_settings(static_cast<const settings::data_wrapper_interface&>(wrapper));
        Check check(std::move(container), check_id, check_settings);
        check.work();
    });
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::module
