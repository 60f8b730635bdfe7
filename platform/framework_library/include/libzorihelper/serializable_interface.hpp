#pragma once

#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::messaging {

// A message to the host: serialises itself to one UTF-8 JSON object with a "type" member.
class serializable_interface {
public:
    virtual ~serializable_interface() = default;

    virtual std::string serialize() const = 0;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::messaging
