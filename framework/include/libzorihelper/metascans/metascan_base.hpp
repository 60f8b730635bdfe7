#pragma once

#include <libzorihelper/module/call_logger.hpp>
#include <libzorihelper/message_service_interface.hpp>
#include <libzorihelper/meta_scan_result.hpp>
#include <libzorihelper/metascan_progress.hpp>
#include <libzorihelper/metascans/metascan_interface.hpp>
#include <libzorihelper/scan_response_codes.hpp>
#include <libzorihelper/serializable_interface.hpp>
#include <libzorihelper/service_container.hpp>

#include <libi18n/i18n_exception.hpp>
#include <libi18n/i18n_msg.hpp>
#include <liblog/log_interface.hpp>

#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::metascans {

// Base of every meta-scan class over its settings class (static texts SENSOR_NAME and VERSION).
// The concrete work() walks the server and sends its own result; execute_meta_scan answers an
// exception from work() with an error result (response code 5).
template <class Settings>
class metascan_base : public metascan_interface {
public:
    using settings_type = Settings;

    // Takes a logger of its own from the runtime-log factory and writes the version line.
    metascan_base(std::shared_ptr<module::service_container> container, unsigned request_id, int sensor_id,
                  Settings settings)
        : container(std::move(container)),
          sensor_identifier(sensor_id),
          request_identifier(request_id),
          settings(std::move(settings)),
          logger(module::create_call_logger(*this->container)) {
        runtime_log("Initialize: " + Settings::SENSOR_NAME + " version is: " + Settings::VERSION);
    }

    metascan_base(const metascan_base&) = delete;
    metascan_base& operator=(const metascan_base&) = delete;

    virtual unsigned request_id() const { return request_identifier; }
    virtual int sensor_id() const { return sensor_identifier; }

    virtual void runtime_log(const std::string& message, liblog::severity severity) {
        const std::shared_ptr<liblog::log_interface> current = logger;
        current->log(severity, message);
    }

    virtual void runtime_log(const std::string& message) { runtime_log(message, liblog::severity::debug); }

    // An exception not derived from std::exception leaves unchanged, nothing logged or sent.
    void execute_meta_scan() override {
        try {
            work();
        } catch (const libi18n::i18n_exception& error) {
            answer_failure(error);
        } catch (const std::exception& error) {
            answer_failure(error);
        }
    }

    virtual void work() = 0;

    responses::meta_scan_result create_error_result(const std::exception& error,
                                                    const responses::scan_response_codes& code) const {
        return make_error_result(error, code);
    }

    responses::meta_scan_result create_error_result(const libi18n::i18n_exception& error,
                                                    const responses::scan_response_codes& code) const {
        return make_error_result(error, code);
    }

    // Delivers the message to the host callback before returning.
    void send_to_runtime(const messaging::serializable_interface& message) const {
        container->template get_shared<messaging::message_service_interface>()->send(message);
    }

    // The log gets the English text, the host the transport form.
    void send_progress(int progress, const libi18n::i18n_msg& text) {
        logger->log(liblog::severity::debug, text.english_text);
        send_to_runtime(messaging::metascan_progress(sensor_identifier, request_identifier, progress,
                                                     text.transport_form));
    }

    // Destroyed in reverse: logger, settings, container.
    std::shared_ptr<module::service_container> container;
    int sensor_identifier;
    unsigned request_identifier;
    Settings settings;
    // Never empty.
    std::shared_ptr<liblog::log_interface> logger;

private:
    template <class Error>
    responses::meta_scan_result make_error_result(const Error& error,
                                                  const responses::scan_response_codes& code) const {
        responses::meta_scan_result result(sensor_identifier, request_identifier, error);
        result.response(code);
        return result;
    }

    template <class Error>
    void answer_failure(const Error& error) {
        logger->log(liblog::severity::debug, error.what());
        send_to_runtime(create_error_result(error, responses::scan_response_codes::metascan_error));
    }
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::metascans
