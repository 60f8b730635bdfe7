#include "message_json.hpp"

#include <libzorihelper/check_result.hpp>

namespace tarvolin::monitoring_modules::libzorihelper::responses {

std::string check_result::serialize() const {
    std::string out;
    messaging::detail::object_writer(out)
        .text("type", "check_result")
        .integer("check_id", id)
        .flag("success", success)
        .close();
    return out;
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::responses
