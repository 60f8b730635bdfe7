#include <libi18n/i18n_exception.hpp>

namespace tarvolin::monitoring_modules::libi18n {

// The base is initialized first and copies english_text, so message can be moved afterwards.
i18n_exception::i18n_exception(i18n_msg message)
    : libexception::exception(message.english_text), i18n_message(std::move(message)) {}

i18n_exception::~i18n_exception() = default;

i18n_msg i18n_exception::i18n_what() const {
    return i18n_message;
}

}  // namespace tarvolin::monitoring_modules::libi18n
