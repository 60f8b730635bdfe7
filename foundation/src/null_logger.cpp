/*
 * Provides a shared logger whose log() does nothing.
 */
#include <liblog/null_logger.hpp>

namespace tarvolin::monitoring_modules::liblog {

std::shared_ptr<log_interface> null_logger::get_singleton() {
    // Built on the first call; the language guarantees one initialization even with concurrent
    // callers.
    static const std::shared_ptr<log_interface> instance = std::make_shared<null_logger>();
    return instance;
}

void null_logger::log(severity /*level*/, const std::string& /*text*/) noexcept {}

}  // namespace tarvolin::monitoring_modules::liblog
