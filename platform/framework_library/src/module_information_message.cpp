/*
 * Sends the module's information document to the host, together with the load_languages flag.
 */
#include "message_json.hpp"

#include <libzorihelper/module_information_message.hpp>

namespace tarvolin::monitoring_modules::libzorihelper::messaging {

module_information_message::module_information_message(const std::string& text, bool load_languages)
    : document(text), load_languages(load_languages) {}

std::string module_information_message::serialize() const {
    // The document sits under its own key, so nothing in it can clash with "type".
    return detail::dump(
        {{"type", "module_information"}, {"load_languages", load_languages}, {"document", document}});
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::messaging
