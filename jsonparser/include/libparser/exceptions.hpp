#pragma once

#include <libi18n/i18n_exception.hpp>
#include <libi18n/i18n_msg.hpp>
#include <libparser/i18n_strings.hpp>

#include <concepts>
#include <string>
#include <utility>

namespace tarvolin::monitoring_modules::libparser::exceptions {

// Base of every parser error, those of the JSON parsers included.
class exception : public libi18n::_i18n_exception<libi18n::i18n_exception> {
public:
    explicit exception(libi18n::i18n_msg message)
        : libi18n::_i18n_exception<libi18n::i18n_exception>(std::move(message)) {}
};

// Nothing usable at the query. Callers with a fallback catch this one.
class empty_result final : public libi18n::_i18n_exception<exception> {
public:
    template <class Query>
        requires std::constructible_from<std::string, const Query&>
    explicit empty_result(const Query& query)
        : libi18n::_i18n_exception<exception>(i18n_strings::libparser_error_empty_result(query)) {}
};

// The value met is of a type the asked operation does not take; the argument names that type.
class unexpected_type_error final : public libi18n::_i18n_exception<exception> {
public:
    template <class TypeName>
        requires std::constructible_from<std::string, const TypeName&>
    explicit unexpected_type_error(const TypeName& type_name)
        : libi18n::_i18n_exception<exception>(
              i18n_strings::libparser_error_unexpected_type(type_name)) {}
};

}  // namespace tarvolin::monitoring_modules::libparser::exceptions
