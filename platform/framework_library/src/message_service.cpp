/*
 * Hands serialised messages to the host's sending function, one at a time, from whichever thread
 * calls send.
 */
#include <libzorihelper/library_exceptions.hpp>
#include <libzorihelper/message_service.hpp>

#include <limits>
#include <string>
#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::messaging {

message_service::message_service(sending_function sender) : sender(std::move(sender)) {}

void message_service::send(const serializable_interface& message) {
    std::string bytes = message.serialize();
    // The sender takes the length as unsigned; without this check the cast below would cut off a
    // larger size.
    if (bytes.size() > std::numeric_limits<unsigned>::max()) {
        throw utils::exceptions::message_too_long(std::to_string(bytes.size()),
                                                  std::to_string(std::numeric_limits<unsigned>::max()));
    }
    // Taken only after serialising, so building a long message does not hold up other threads.
    std::lock_guard lock(mutex);
    sender(bytes.data(), static_cast<unsigned>(bytes.size()));
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::messaging
