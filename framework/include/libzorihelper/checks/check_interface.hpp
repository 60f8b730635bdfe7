#pragma once

namespace tarvolin::monitoring_modules::libzorihelper::checks {

// Base of every check; a check is built, run once and destroyed inside one call.
class check_interface {
public:
    virtual ~check_interface() = default;

    virtual void work() = 0;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::checks
