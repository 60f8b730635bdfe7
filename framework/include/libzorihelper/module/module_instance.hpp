#pragma once

#include <libzorihelper/module/host_callback.hpp>
#include <libzorihelper/service_container.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::module {

class sensor_dispatcher;

// Base of every module class: the module id, the module's service container and its sensor
// dispatcher. The container holds the factory of the message service through which every
// message reaches the host callback.
class module_instance {
public:
    // Throws std::invalid_argument for a null callback, before anything is built.
    module_instance(std::uint64_t module_id, const host_callback& callback);
    // Releases the dispatcher, and with it the sensors, before the container.
    virtual ~module_instance();
    module_instance(const module_instance&) = delete;
    module_instance& operator=(const module_instance&) = delete;

    // The module description.
    virtual std::string get_module_information() const = 0;

    // One line at severity 7 in the runtime log, made at the first line; dropped when the
    // runtime-log factory yields no logger.
    void log(const std::string& text) const;

    const std::uint64_t module_id;
    std::shared_ptr<service_container> container;
    std::shared_ptr<sensor_dispatcher> dispatcher;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::module
