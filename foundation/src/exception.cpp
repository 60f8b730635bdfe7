/*
 * Stores the message and lends it out: the pointer from what() stays valid only while the
 * exception object lives.
 */
#include <libexception/exception.hpp>

namespace tarvolin::monitoring_modules::libexception {

exception::exception(std::string message) : message(std::move(message)) {}

exception::~exception() = default;

const char* exception::what() const noexcept {
    return message.c_str();
}

}  // namespace tarvolin::monitoring_modules::libexception
