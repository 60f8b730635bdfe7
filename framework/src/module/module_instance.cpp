#include <libzorihelper/module/module_instance.hpp>

#include <libzorihelper/message_service.hpp>
#include <libzorihelper/message_service_interface.hpp>
#include <libzorihelper/sensor_dispatcher.hpp>

#include <liblog/log_interface.hpp>

#include <functional>
#include <stdexcept>

namespace tarvolin::monitoring_modules::libzorihelper::module {

namespace {

using message_service_factory = std::function<std::unique_ptr<messaging::message_service_interface>()>;

const host_callback& checked(const host_callback& callback) {
    if (callback == nullptr) {
        throw std::invalid_argument("module_instance: host callback must not be null");
    }
    return callback;
}

// Each service made sends through the callback copy kept in the factory. The module id never
// changes, so the factory keeps a copy of it rather than a pointer to the instance: a service
// that outlived the instance would still send correctly instead of reading a dead object.
message_service_factory create_message_service_factory(std::uint64_t module_id, host_callback callback) {
    return [module_id, callback]() -> std::unique_ptr<messaging::message_service_interface> {
        return std::make_unique<messaging::message_service>(
            [module_id, callback](void* data, unsigned size) { callback(module_id, data, size); });
    };
}

}  // namespace

module_instance::module_instance(std::uint64_t module_id, const host_callback& callback)
    : module_id((checked(callback), module_id)),
      container(std::make_shared<service_container>()),
      dispatcher(std::make_shared<sensor_dispatcher>(container)) {
    container->factories.add(create_message_service_factory(module_id, callback));
}

module_instance::~module_instance() {
    dispatcher.reset();
    container.reset();
}

void module_instance::log(const std::string& text) const {
    if (const auto logger = container->get_shared<liblog::log_interface>()) {
        logger->log(liblog::severity::debug, text);
    }
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::module
