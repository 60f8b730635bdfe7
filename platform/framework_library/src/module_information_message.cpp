#include "message_json.hpp"

#include <libzorihelper/module_information_message.hpp>

namespace tarvolin::monitoring_modules::libzorihelper::messaging {

module_information_message::module_information_message(const std::string& text, bool load_languages)
    : document(text), load_languages(load_languages) {}

std::string module_information_message::serialize() const {
    std::string out;
    detail::object_writer(out)
        .text("type", "module_information")
        .flag("load_languages", load_languages)
        .text("document", document)
        .close();
    return out;
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::messaging
