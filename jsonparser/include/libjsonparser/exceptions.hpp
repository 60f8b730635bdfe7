#pragma once

#include <libi18n/i18n_exception.hpp>
#include <libi18n/i18n_msg.hpp>
#include <libi18n/i18n_strings.hpp>
#include <libjsonparser/i18n_strings.hpp>
#include <libparser/exceptions.hpp>
#include <libresthelper/i18n_strings.hpp>

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>

namespace tarvolin::monitoring_modules::libjsonparser::exceptions {

namespace detail {
template <class T>
concept message_argument = std::constructible_from<std::string, const T&> &&
                           !std::same_as<std::remove_cvref_t<T>, libi18n::i18n_msg>;
}  // namespace detail

// Base of the JSON parser errors; raised by itself with a plain text in the generic entry.
class exception : public libi18n::_i18n_exception<libparser::exceptions::exception> {
public:
    explicit exception(libi18n::i18n_msg message)
        : libi18n::_i18n_exception<libparser::exceptions::exception>(std::move(message)) {}

    template <detail::message_argument Text>
    explicit exception(const Text& text)
        : exception(libi18n::i18n_strings::libi18n_error_generic(text)) {}
};

#define LIBJSONPARSER_EXCEPTION(name, entry)                                                      \
    class name final : public libi18n::_i18n_exception<exception> {                               \
    public:                                                                                       \
        template <detail::message_argument Text>                                                  \
        explicit name(const Text& text) : libi18n::_i18n_exception<exception>(entry(text)) {}     \
    };

// Text that is not JSON (or not CSV); the argument is the reader's message.
LIBJSONPARSER_EXCEPTION(parse_error, i18n_strings::libjsonparser_error_parse)
// A query that cannot be evaluated; the argument is the evaluator's message.
LIBJSONPARSER_EXCEPTION(query_error, i18n_strings::libjsonparser_error_query)
// Several values where one is wanted: "Array size is: " and the count.
LIBJSONPARSER_EXCEPTION(unexpected_array_error, i18n_strings::libjsonparser_error_unexpected_array)
// A REST response whose Content-Type is no JSON media type. The entry sits in the REST
// library's catalog namespace but carries this library's key.
LIBJSONPARSER_EXCEPTION(invalid_content_type,
                        libresthelper::i18n_strings::libjsonparser_error_invalid_content_type)

#undef LIBJSONPARSER_EXCEPTION

// A text that does not convert to a number: the text and the target ("integer", "floating point").
class conversion_error final : public libi18n::_i18n_exception<exception> {
public:
    template <detail::message_argument Text, detail::message_argument Target>
    conversion_error(const Text& text, const Target& target)
        : libi18n::_i18n_exception<exception>(
              i18n_strings::libjsonparser_error_conversion(text, target)) {}
};

}  // namespace tarvolin::monitoring_modules::libjsonparser::exceptions
