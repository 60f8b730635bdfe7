#pragma once

#include <libzorihelper/serializable_interface.hpp>

namespace tarvolin::monitoring_modules::libzorihelper::messaging {

// Base of the framework's notices to the host that are not results.
class zori_message : public serializable_interface {
public:
    ~zori_message() override;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::messaging
