/*
 * Defines the defaulted destructor of zori_message out of line.
 */
#include <libzorihelper/zori_message.hpp>

namespace tarvolin::monitoring_modules::libzorihelper::messaging {

zori_message::~zori_message() = default;

}  // namespace tarvolin::monitoring_modules::libzorihelper::messaging
