/*
 * Carries out the host's operations on one module instance. The constructor takes ownership of the
 * instance and registers both log factories in its container, before any operation writes a line.
 * Operations that come with a settings block go through framed_with_block, which wraps and logs
 * the block before the dispatcher sees it; scan and destroy need only the sensor id and go through
 * framed. The module description bypasses the dispatcher and leaves through the container's
 * message service.
 */
#include <libzorihelper/module/module_instance_adapter.hpp>

#include <libzorihelper/log_registration.hpp>
#include <libzorihelper/message_service_interface.hpp>
#include <libzorihelper/module_information_message.hpp>
#include <libzorihelper/sensor_data_wrapper.hpp>
#include <libzorihelper/sensor_dispatcher.hpp>

#include <stdexcept>
#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::module {

namespace {

// Runs inside the member initialiser, so an empty pointer throws before the constructor body reads
// the container.
std::unique_ptr<module_instance> checked(std::unique_ptr<module_instance> instance) {
    if (!instance) {
        throw std::invalid_argument("module_instance_adapter: module_instance must not be null");
    }
    return instance;
}

}  // namespace

module_instance_adapter::module_instance_adapter(std::unique_ptr<module_instance> instance)
    : instance(checked(std::move(instance))) {
    // The parameter hides the member of the same name and is empty after the move, so this-> is
    // needed here; a plain instance would dereference null.
    register_runtime_log(this->instance->container);
    register_sensor_log(this->instance->container);
}

void module_instance_adapter::log(const std::string& text) const {
    instance->log(text);
}

namespace {

// The begin and end lines put the operation's name in the same column.
std::string begin_line(const char* operation) {
    return std::string("### Begin ") + operation + " ###";
}

std::string end_line(const char* operation) {
    return std::string("### End   ") + operation + " ###";
}

// The dispatcher is held for the whole call, so it outlives it. An exception skips the end line.
template <class Dispatch>
int framed(const module_instance& instance, const char* operation, Dispatch&& dispatch) {
    instance.log(begin_line(operation));
    const std::shared_ptr<sensor_dispatcher> dispatcher = instance.dispatcher;
    const int result = dispatch(*dispatcher);
    instance.log(end_line(operation));
    return result;
}

// As framed, with the settings block wrapped and its JSON view (secrets masked) logged first.
template <class Dispatch>
int framed_with_block(const module_instance& instance, const char* operation, const void* data, unsigned size,
                      Dispatch&& dispatch) {
    instance.log(begin_line(operation));
    // Wrapping comes after the begin line, so an exception from it leaves a begin line without an
    // end line in the log, and the dispatcher is never reached.
    const settings::sensor_data_wrapper wrapper(data, size);
    instance.log(wrapper.to_json());
    const std::shared_ptr<sensor_dispatcher> dispatcher = instance.dispatcher;
    const int result = dispatch(*dispatcher, wrapper);
    instance.log(end_line(operation));
    return result;
}

}  // namespace

void module_instance_adapter::get_module_information(bool load_languages) {
    const char* const operation = "get_module_information";
    log(begin_line(operation));
    // The text is fetched before the message is built, so an exception from the concrete module
    // leaves only the begin line in the log and nothing is sent.
    const std::string text = instance->get_module_information();
    log(std::string("Do loadLanguages: ") + (load_languages ? "Yes" : "No"));
    const messaging::module_information_message message(text, load_languages);
    instance->container->get_shared<messaging::message_service_interface>()->send(message);
    log(end_line(operation));
}

int module_instance_adapter::create_sensor_instance(int sensor_id, const void* data, unsigned size) {
    return framed_with_block(*instance, "create_sensor_instance", data, size,
                             [sensor_id](sensor_dispatcher& dispatcher, const settings::sensor_data_wrapper& wrapper) {
                                 return dispatcher.create_sensor_instance(sensor_id, wrapper);
                             });
}

int module_instance_adapter::execute_sensor_scan(int sensor_id) {
    // Takes no settings block, because the sensor was given its settings when
    // create_sensor_instance built it.
    return framed(*instance, "execute_sensor_scan", [sensor_id](sensor_dispatcher& dispatcher) {
        return dispatcher.execute_sensor_scan(sensor_id);
    });
}

int module_instance_adapter::destroy_sensor_instance(int sensor_id) {
    return framed(*instance, "destroy_sensor_instance", [sensor_id](sensor_dispatcher& dispatcher) {
        return dispatcher.destroy_sensor_instance(sensor_id);
    });
}

int module_instance_adapter::execute_meta_scan(int sensor_id, unsigned request_id, const void* data,
                                               unsigned size) {
    return framed_with_block(
        *instance, "execute_meta_scan", data, size,
        [sensor_id, request_id](sensor_dispatcher& dispatcher, const settings::sensor_data_wrapper& wrapper) {
            // Both ids are integers that convert to each other implicitly, so a swapped pair would
            // still compile. The dispatcher takes the sensor id first, whereas the metascan_base
            // constructor takes the request id first.
            return dispatcher.execute_meta_scan(sensor_id, request_id, wrapper);
        });
}

int module_instance_adapter::execute_check(int check_id, const void* data, unsigned size) {
    return framed_with_block(*instance, "execute_check", data, size,
                             [check_id](sensor_dispatcher& dispatcher, const settings::sensor_data_wrapper& wrapper) {
                                 return dispatcher.execute_check(check_id, wrapper);
                             });
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::module
