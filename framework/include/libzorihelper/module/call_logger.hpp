#pragma once

#include <libzorihelper/log_registration.hpp>
#include <libzorihelper/service_container.hpp>

#include <liblog/log_interface.hpp>
#include <liblog/null_logger.hpp>

#include <memory>

namespace tarvolin::monitoring_modules::libzorihelper::module {

// A logger of one meta-scan or check object alone, made by the runtime-log factory read
// straight from the factory store (no lock: factories are only added while the module is
// initialised). Throws factory_not_available or std::bad_function_call. A factory that yields no
// logger leaves the null logger, so that the object's logger is never empty.
inline std::shared_ptr<liblog::log_interface> create_call_logger(const service_container& container) {
    std::shared_ptr<liblog::log_interface> logger = container.factories.get<runtime_log_factory>()();
    return logger ? logger : liblog::null_logger::get_singleton();
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::module
