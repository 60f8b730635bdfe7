#pragma once

#include <cstdint>

namespace tarvolin::monitoring_modules::libzorihelper::module {

// The host's function through which every message leaves the module: the module id, the
// serialised message and its size in bytes. The bytes are valid only during the call.
using host_callback = void (*)(std::uint64_t module_id, void* data, unsigned size);

}  // namespace tarvolin::monitoring_modules::libzorihelper::module
