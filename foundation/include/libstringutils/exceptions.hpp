#pragma once

#include <libexception/exception.hpp>

#include <string>

namespace tarvolin::monitoring_modules::libstringutils {

// Common base of the formatting errors; never raised itself.
class exception : public libexception::_exception<libexception::exception> {
public:
    using libexception::_exception<libexception::exception>::_exception;
};

// A "%" that starts neither a placeholder nor "%%".
class format_string_error final : public libexception::_exception<exception> {
public:
    explicit format_string_error(std::string message);
};

// A placeholder whose index has no argument.
class placeholder_index_not_in_arguments final : public libexception::_exception<exception> {
public:
    explicit placeholder_index_not_in_arguments(std::string message);
};

}  // namespace tarvolin::monitoring_modules::libstringutils
