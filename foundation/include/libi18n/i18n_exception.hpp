#pragma once

#include <libexception/exception.hpp>
#include <libi18n/i18n_msg.hpp>

#include <utility>

namespace tarvolin::monitoring_modules::libi18n {

// Base of every translatable exception: what() is the English text, i18n_what() the message.
class i18n_exception : public libexception::exception {
public:
    explicit i18n_exception(i18n_msg message);
    ~i18n_exception() override;

    // A copy of the message: raises std::bad_alloc where memory has run out.
    virtual i18n_msg i18n_what() const;

private:
    i18n_msg i18n_message;
};

// Derives a translatable exception class from Base, forwarding the message.
template <class Base>
class _i18n_exception : public Base {
public:
    explicit _i18n_exception(i18n_msg message) : Base(std::move(message)) {}
};

}  // namespace tarvolin::monitoring_modules::libi18n
