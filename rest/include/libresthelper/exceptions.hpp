#pragma once

#include <libi18n/i18n_exception.hpp>
#include <libi18n/i18n_msg.hpp>
#include <libresthelper/i18n_strings.hpp>

#include <string_view>

namespace tarvolin::monitoring_modules::libresthelper::exceptions {

namespace detail {
// A message argument: a std::string, a C string or a string literal.
template <class T>
concept text = std::convertible_to<const T&, std::string_view>;
}  // namespace detail

// Base of every REST error; never raised by itself.
class exception : public libi18n::_i18n_exception<libi18n::i18n_exception> {
public:
    explicit exception(libi18n::i18n_msg message) : _i18n_exception(std::move(message)) {}
};

// Each class is raised with its own catalog entry "libresthelper.error.<class name>".
#define LIBRESTHELPER_EXCEPTION(name, parent)                                                        \
    class name final : public libi18n::_i18n_exception<parent> {                                     \
    public:                                                                                          \
        template <detail::text... Args>                                                              \
        explicit name(const Args&... args)                                                           \
            : _i18n_exception(i18n_strings::libresthelper_error_##name(args...)) {}                  \
    };

// A class that others derive from: it can also be built from a subclass's message.
#define LIBRESTHELPER_PARENT_EXCEPTION(name, parent)                                                 \
    class name : public libi18n::_i18n_exception<parent> {                                           \
    public:                                                                                          \
        template <detail::text... Args>                                                              \
        explicit name(const Args&... args)                                                           \
            : _i18n_exception(i18n_strings::libresthelper_error_##name(args...)) {}                  \
        explicit name(libi18n::i18n_msg message) : _i18n_exception(std::move(message)) {}            \
    };

LIBRESTHELPER_EXCEPTION(variable_name_empty, exception)
LIBRESTHELPER_EXCEPTION(header_not_found, exception)
LIBRESTHELPER_EXCEPTION(add_header_failed, exception)
LIBRESTHELPER_EXCEPTION(multiple_authentication_methods, exception)

// A request that was sent but did not succeed.
LIBRESTHELPER_PARENT_EXCEPTION(request_failed, exception)
LIBRESTHELPER_EXCEPTION(authentication_failed, request_failed)
LIBRESTHELPER_EXCEPTION(not_found, request_failed)
LIBRESTHELPER_EXCEPTION(too_many_requests, request_failed)
LIBRESTHELPER_EXCEPTION(request_timeout, request_failed)

// A URL that cannot be used. Its argument never carries user information.
LIBRESTHELPER_PARENT_EXCEPTION(invalid_url, exception)
LIBRESTHELPER_EXCEPTION(full_url_not_allowed, invalid_url)

// The server or the proxy could not be reached.
LIBRESTHELPER_PARENT_EXCEPTION(connection_failed, exception)
LIBRESTHELPER_PARENT_EXCEPTION(connection_failed_with_proxy, connection_failed)
LIBRESTHELPER_EXCEPTION(connection_failed_with_proxy_auth, connection_failed_with_proxy)

#undef LIBRESTHELPER_PARENT_EXCEPTION
#undef LIBRESTHELPER_EXCEPTION

}  // namespace tarvolin::monitoring_modules::libresthelper::exceptions
