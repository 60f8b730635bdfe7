#pragma once

// Small sensor, meta-scan and check classes of the tests, registered under test names only.
// Each reads "test.work" from the settings block, which picks what its work does:
//   "ok"    a normal scan, meta-scan or check (the default)
//   "i18n"  throws a catalog exception     "std"  throws std::runtime_error
//   "int"   throws an int, no std::exception
//   "rest"  the sensor also takes a REST transport for 127.0.0.1 at "test.port" and keeps it;
//           each scan sends one request through it
#include <libresthelper/rest_interface.hpp>
#include <libresthelper/rest_request.hpp>
#include <libzorihelper/base_settings.hpp>
#include <libzorihelper/check_result.hpp>
#include <libzorihelper/checks/check_base.hpp>
#include <libzorihelper/dynamic_channel_options.hpp>
#include <libzorihelper/exceptions.hpp>
#include <libzorihelper/meta_scan_result.hpp>
#include <libzorihelper/metascans/metascan_base.hpp>
#include <libzorihelper/module/metascan_registration.hpp>
#include <libzorihelper/module/module_instance.hpp>
#include <libzorihelper/module/sensor_registration.hpp>
#include <libzorihelper/scan_response_codes.hpp>
#include <libzorihelper/sensor_dispatcher.hpp>
#include <libzorihelper/sensor_scan_result.hpp>
#include <libzorihelper/sensors/sensor_base.hpp>

#include <libi18n/i18n_msg.hpp>
#include <libi18n/i18n_strings.hpp>
#include <redfish/i18n_strings.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarvolin::monitoring_modules::framework_test {

namespace zh = libzorihelper;

inline std::string optional_setting(const zh::settings::data_wrapper_interface& wrapper, const std::string& key,
                                    const std::string& fallback) {
    try {
        return wrapper.get_setting(key);
    } catch (const zh::utils::exceptions::setting_not_available&) {
        return fallback;
    }
}

// Throws what "test.work" asks for; returns normally for any other text.
inline void fail_as_asked(const std::string& work) {
    if (work == "i18n") {
        throw zh::utils::exceptions::setting_not_available("test.failure");
    }
    if (work == "std") {
        throw std::runtime_error("test work failed");
    }
    if (work == "int") {
        throw 42;
    }
}

// The failures that the sensor and meta-scan templates answer, with the text they log and the
// transport form of the error result's message: a catalog exception's own message, and for any
// other exception the generic catalog message around its text.
struct caught_failure {
    const char* work;
    std::string logged;
    std::string transport;
};

inline std::vector<caught_failure> caught_failures() {
    const zh::utils::exceptions::setting_not_available catalog_failure("test.failure");
    return {{"i18n", catalog_failure.what(), catalog_failure.i18n_what().transport_form},
            {"std", "test work failed",
             libi18n::i18n_strings::libi18n_error_generic("test work failed").transport_form}};
}

struct test_settings : zh::settings::base_settings {
    explicit test_settings(const zh::settings::data_wrapper_interface& wrapper)
        : base_settings(wrapper),
          work(optional_setting(wrapper, "test.work", "ok")),
          port(optional_setting(wrapper, "test.port", "1")) {}

    inline static const std::string VERSION{"1.2.3"};

    std::string work;
    std::string port;
};

struct test_sensor_settings final : test_settings {
    using test_settings::test_settings;
    inline static const std::string SENSOR_NAME{"Test Sensor"};
};

struct test_metascan_settings final : test_settings {
    using test_settings::test_settings;
    inline static const std::string SENSOR_NAME{"test_metascan"};
};

struct test_check_settings final : test_settings {
    using test_settings::test_settings;
    inline static const std::string SENSOR_NAME{"test_check"};
};

// Live objects of the test classes, to show when they are destroyed.
inline std::atomic<int> live_sensors{0};
inline std::atomic<int> live_checks{0};

class test_sensor final : public zh::sensors::sensor_base<test_sensor_settings> {
public:
    enum class channel_list { status = 0, extra = 1 };

    explicit test_sensor(zh::sensors::sensor_base_data<test_sensor_settings> sensor_data)
        : sensor_base(std::move(sensor_data)) {
        data.add_channel(definition(channel_list::status));
        if (data.settings.work == "rest") {
            libresthelper::settings rest_settings("http", "127.0.0.1",
                                                  static_cast<std::uint16_t>(std::stoi(data.settings.port)),
                                                  std::chrono::seconds(5));
            transport = data.container->get_shared<libresthelper::rest_interface, libresthelper::settings>(
                rest_settings);
        }
        ++live_sensors;
    }

    ~test_sensor() override { --live_sensors; }

    static zh::channels::dynamic_channel_options definition(channel_list channel) {
        return {channel, channel == channel_list::status ? "channel.status" : "channel.extra",
                zh::channels::value_mode::integer};
    }

    void work() override {
        fail_as_asked(data.settings.work);
        if (transport) {
            try {
                transport->get_response(libresthelper::rest_request(libresthelper::request_method::get,
                                                                    libresthelper::url_encoded_string("/", true), ""));
            } catch (const std::exception&) {
                // Only the transport's state matters here, not the answer.
            }
        }
        data.add_channel(definition(channel_list::extra));
        auto result = create_response(zh::responses::RESPONSE_MESSAGE_OK, zh::responses::scan_response_codes::ok);
        result.set_value(static_cast<int>(channel_list::status), ++scans);
        data.send_to_runtime(result);
    }

    std::shared_ptr<libresthelper::rest_interface> transport;
    long long scans = 0;
};

class test_metascan final : public zh::metascans::metascan_base<test_metascan_settings> {
public:
    using metascan_base::metascan_base;

    void work() override {
        fail_as_asked(settings.work);
        send_progress(33, redfish::i18n_strings::metascan_initializing());
        zh::responses::meta_scan_result result(sensor_identifier, request_identifier);
        result.add_entry(libi18n::i18n_msg::create_untranslated("found"), {{"test.path", "/1"}});
        send_to_runtime(result);
    }
};

class test_check final : public zh::checks::check_base<test_check_settings> {
public:
    test_check(std::shared_ptr<zh::module::service_container> container, int check_id, test_check_settings settings)
        : check_base(std::move(container), check_id, std::move(settings)) {
        ++live_checks;
    }

    ~test_check() override { --live_checks; }

    void work() override {
        fail_as_asked(settings.work);
        send(zh::responses::check_result(check_identifier).set_success(true));
    }

    void send(const zh::messaging::serializable_interface& message) const {
        container->get_shared<zh::messaging::message_service_interface>()->send(message);
    }
};

// Registers the test classes under "test_sensor", "test_metascan" and "test_check", and the REST
// transport factory, as a module class does.
inline void register_test_classes(zh::module::sensor_dispatcher& dispatcher) {
    dispatcher.register_sensor_as<test_sensor>("test_sensor");
    dispatcher.register_meta_as<test_metascan>("test_metascan");
    dispatcher.register_check_as<test_check>("test_check");
}

class test_module final : public zh::module::module_instance {
public:
    test_module(std::uint64_t module_id, zh::module::host_callback callback) : module_instance(module_id, callback) {
        register_test_classes(*dispatcher);
        container->factories.add(libresthelper::get_rest_helper_factory());
    }

    std::string get_module_information() const override { return R"({"test":"module information"})"; }
};

}  // namespace tarvolin::monitoring_modules::framework_test
