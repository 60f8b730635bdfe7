#pragma once

#include <libzorihelper/checks/check_interface.hpp>
#include <libzorihelper/module/call_logger.hpp>
#include <libzorihelper/service_container.hpp>

#include <liblog/log_interface.hpp>

#include <memory>
#include <string>
#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::checks {

// Base of every check class over its settings class (static texts SENSOR_NAME and VERSION). The
// concrete work() builds and sends its own check_result and handles its own errors: there is no
// framework catch around it.
template <class Settings>
class check_base : public check_interface {
public:
    using settings_type = Settings;

    // Takes a logger of its own from the runtime-log factory and writes the version line.
    check_base(std::shared_ptr<module::service_container> container, int check_id, Settings settings)
        : container(std::move(container)),
          check_identifier(check_id),
          settings(std::move(settings)),
          logger(module::create_call_logger(*this->container)) {
        check_log("Initialize: " + Settings::SENSOR_NAME + " version is: " + Settings::VERSION);
    }

    check_base(const check_base&) = delete;
    check_base& operator=(const check_base&) = delete;

    virtual int check_id() const { return check_identifier; }

    virtual void check_log(const std::string& message, liblog::severity severity) {
        const std::shared_ptr<liblog::log_interface> current = logger;
        current->log(severity, message);
    }

    virtual void check_log(const std::string& message) { check_log(message, liblog::severity::debug); }

    // Destroyed in reverse: logger, settings, container.
    std::shared_ptr<module::service_container> container;
    int check_identifier;
    Settings settings;
    // Never empty.
    std::shared_ptr<liblog::log_interface> logger;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::checks
