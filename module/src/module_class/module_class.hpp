#pragma once

#include <redfish_module/zori_module_redfish.hpp>

namespace tarvolin::monitoring_modules {

// The class that InitializeModule and create_module_instance build.
using module_class = ZoriModuleRedfish;

}  // namespace tarvolin::monitoring_modules
