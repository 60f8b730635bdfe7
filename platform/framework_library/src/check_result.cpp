/*
 * Turns the outcome of one check into the JSON message that reports it to the host.
 */
#include "message_json.hpp"

#include <libzorihelper/check_result.hpp>

namespace tarvolin::monitoring_modules::libzorihelper::responses {

std::string check_result::serialize() const {
    return messaging::detail::dump({{"type", "check_result"}, {"check_id", id}, {"success", success}});
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::responses
