#pragma once

#include <libzorihelper/checks/check_base.hpp>
#include <redfish/settings/aggregates.hpp>

namespace tarvolin::monitoring_modules::redfish {

// The connection check: can the Redfish service be read with these settings, and does it list
// at least one computer system. The reason of a failure goes only to the check's log.
class redfish_check final : public libzorihelper::checks::check_base<settings::redfish_check> {
public:
    using check_base::check_base;

    // Always sends one check_result, successful only when the Systems collection has a member;
    // only an exception not derived from std::exception, or a failing send, leaves without one.
    void work() override;
};

}  // namespace tarvolin::monitoring_modules::redfish
