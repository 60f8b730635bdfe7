#pragma once

#include <libzorihelper/kind_singleselection.hpp>
#include <libzorihelper/log_registration.hpp>
#include <libzorihelper/scan_response_codes.hpp>
#include <libzorihelper/sensor_interface.hpp>
#include <libzorihelper/sensor_scan_result.hpp>
#include <libzorihelper/sensors/sensor_base_data.hpp>

#include <libi18n/i18n_exception.hpp>
#include <libi18n/i18n_msg.hpp>
#include <liblog/log_interface.hpp>
#include <liblog/null_logger.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::sensors {

// Base of every sensor class over its settings class, which starts with the base settings and
// carries the static texts SENSOR_NAME and VERSION. The concrete sensor's work() is one scan: it
// builds its result with create_response and sends it itself; execute_sensor_scan answers an
// exception from work() with an error result (error code 0, response code 3).
template <class Settings>
class sensor_base : public sensor_interface {
public:
    using settings_type = Settings;

    // Logs to a sensor log made for its id when logging is enabled, to the null logger otherwise
    // (also when the sensor-log factory yields none). Without a sensor-log factory it throws
    // factory_not_available before writing anything.
    explicit sensor_base(sensor_base_data<Settings> sensor_data)
        : data(std::move(sensor_data)), logger(liblog::null_logger::get_singleton()) {
        if (data.settings.logging == libzorihelper::settings::logging::enabled) {
            const auto& factory = data.container->factories.template get<module::sensor_log_factory>();
            if (std::shared_ptr<liblog::log_interface> own_log = factory(data.sensor_id)) {
                logger = std::move(own_log);
            }
        }
        sensor_log("#################### Initializing ####################");
        sensor_log(Settings::SENSOR_NAME + " version is: " + Settings::VERSION + "\n");
    }

    // The banner goes to a host that may be gone or failing; a destructor must not throw.
    ~sensor_base() override {
        try {
            sensor_log("#################### Cleaning Up  ####################");
        } catch (...) {
        }
    }

    sensor_base(const sensor_base&) = delete;
    sensor_base& operator=(const sensor_base&) = delete;

    int id() const override { return data.sensor_id; }

    void sensor_log(const std::string& message) override { sensor_log(message, liblog::severity::debug); }

    void sensor_log(const std::string& message, liblog::severity severity) override {
        const std::shared_ptr<liblog::log_interface> current = logger;
        current->log(severity, message);
    }

    // An exception not derived from std::exception leaves unchanged, without the exit line.
    void execute_sensor_scan() override {
        sensor_log("#################### Enter sensor scan ####################");
        try {
            work();
        } catch (const libi18n::i18n_exception& error) {
            answer_failure(error);
        } catch (const std::exception& error) {
            answer_failure(error);
        }
        sensor_log("#################### Exit sensor scan  ####################");
    }

    virtual void work() = 0;

    // A result bound to the channel map, so that it takes values of the sensor's channels.
    responses::sensor_scan_result create_response(const libi18n::i18n_msg& message,
                                                  const responses::scan_response_codes& code) const {
        responses::sensor_scan_result result(data.sensor_id, data.channels);
        result.set_response_message(message).set_response_code(code);
        return result;
    }

    responses::sensor_scan_result create_error_result(const std::exception& error, int error_code,
                                                      const responses::scan_response_codes& code) const {
        return make_error_result(error, error_code, code);
    }

    responses::sensor_scan_result create_error_result(const libi18n::i18n_exception& error, int error_code,
                                                      const responses::scan_response_codes& code) const {
        return make_error_result(error, error_code, code);
    }

    sensor_base_data<Settings> data;
    // Never empty.
    std::shared_ptr<liblog::log_interface> logger;

private:
    template <class Error>
    responses::sensor_scan_result make_error_result(const Error& error, int error_code,
                                                    const responses::scan_response_codes& code) const {
        responses::sensor_scan_result result(data.sensor_id, error);
        result.set_error_code(error_code).set_response_code(code);
        return result;
    }

    template <class Error>
    void answer_failure(const Error& error) {
        sensor_log(error.what());
        data.send_to_runtime(create_error_result(error, 0, responses::scan_response_codes::scan_error));
    }
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::sensors
