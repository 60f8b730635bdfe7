#pragma once

#include <libzorihelper/serializable_interface.hpp>

namespace tarvolin::monitoring_modules::libzorihelper::messaging {

// The one channel to the host callback.
class message_service_interface {
public:
    virtual ~message_service_interface() = default;

    // Serialises the message and delivers it before returning.
    virtual void send(const serializable_interface& message) = 0;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::messaging
