#pragma once

#include <libzorihelper/module/host_callback.hpp>
#include <libzorihelper/module/module_instance.hpp>

#include <cstdint>
#include <string>

namespace tarvolin::monitoring_modules {

// The module class: registers the module's sensor kinds, meta-scans and check with the sensor
// dispatcher and the REST transport factory with the service container, and hands out the
// module description. Building it logs nothing, sends nothing and opens no connection.
class ZoriModuleRedfish final : public libzorihelper::module::module_instance {
public:
    ZoriModuleRedfish(std::uint64_t module_id, libzorihelper::module::host_callback callback);

    // A copy of the module-information document, unchanged.
    std::string get_module_information() const override;
};

}  // namespace tarvolin::monitoring_modules
