#pragma once

#include <libzorihelper/message_service_interface.hpp>

#include <functional>
#include <mutex>

namespace tarvolin::monitoring_modules::libzorihelper::messaging {

// Hands each message, serialised, to the sending function: one message at a time, inside the
// send call. The bytes are valid only during the sending function's call.
class message_service final : public message_service_interface {
public:
    using sending_function = std::function<void(void* data, unsigned size)>;

    explicit message_service(sending_function sender);

    // Throws message_too_long for a message beyond the 32-bit size, and passes on what the
    // serialisation or the sending function raises.
    void send(const serializable_interface& message) override;

private:
    sending_function sender;
    // Recursive so that a host callback that calls back into the module nests instead of
    // deadlocking; calls from different threads still go one at a time.
    std::recursive_mutex mutex;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::messaging
