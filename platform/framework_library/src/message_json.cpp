#include "message_json.hpp"

#include <libi18n/i18n_strings.hpp>

namespace tarvolin::monitoring_modules::libzorihelper::messaging::detail {

json message_json(const libi18n::i18n_msg& message) {
    return json{{"transport", message.transport_form}, {"text", message.english_text}};
}

std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

libi18n::i18n_msg error_message(const std::exception& error) {
    return libi18n::i18n_strings::libi18n_error_generic(error.what());
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::messaging::detail
