#pragma once

#include <concepts>
#include <string>
#include <utility>

#include <libi18n/i18n_exception.hpp>
#include <redfish/i18n_strings.hpp>

namespace tarvolin::monitoring_modules::redfish::exceptions {

// Base of every failure of the Redfish model; never raised by itself.
class exception : public libi18n::_i18n_exception<libi18n::i18n_exception> {
public:
    explicit exception(libi18n::i18n_msg message)
        : libi18n::_i18n_exception<libi18n::i18n_exception>(std::move(message)) {}
};

// Base of the limits of one call (call_limits.hpp); never raised by itself. A limit ends the call
// wherever it is raised: no handler that tolerates a failing resource may take it for one.
class call_limit_exceeded : public libi18n::_i18n_exception<exception> {
public:
    using libi18n::_i18n_exception<exception>::_i18n_exception;
};

// One class per condition, each raised with its own catalog entry. The constraint keeps
// the variadic constructor from standing in for the copy constructor.
template <const auto& entry, class Base = exception>
class catalog_exception : public libi18n::_i18n_exception<Base> {
public:
    template <typename... Args>
        requires(std::convertible_to<const Args&, std::string> && ...)
    explicit catalog_exception(const Args&... args)
        : libi18n::_i18n_exception<Base>(entry(args...)) {}
};

class no_chassis_service_found final : public catalog_exception<i18n_strings::error_no_chassis_service_found> {
public:
    using catalog_exception::catalog_exception;
};

class no_chassis_found final : public catalog_exception<i18n_strings::error_no_chassis_found> {
public:
    using catalog_exception::catalog_exception;
};

class no_power_supply_found final : public catalog_exception<i18n_strings::error_no_power_supply_found> {
public:
    using catalog_exception::catalog_exception;
};

class service_not_found_in final : public catalog_exception<i18n_strings::error_service_not_found_in> {
public:
    using catalog_exception::catalog_exception;
};

class resource_invalid final : public catalog_exception<i18n_strings::error_resource_invalid> {
public:
    using catalog_exception::catalog_exception;
};

class no_systems_found final : public catalog_exception<i18n_strings::error_no_systems_found> {
public:
    using catalog_exception::catalog_exception;
};

class uuid_changed final : public catalog_exception<i18n_strings::error_uuid_changed> {
public:
    using catalog_exception::catalog_exception;
};

class invalid_health_value final : public catalog_exception<i18n_strings::error_invalid_health_value> {
public:
    using catalog_exception::catalog_exception;
};

// What a call keeps (its documents, a meta-scan's entries) would pass MAX_CALL_DOCUMENT_BYTES;
// with the limit in bytes.
class memory_limit_exceeded final
    : public catalog_exception<i18n_strings::error_memory_limit_exceeded, call_limit_exceeded> {
public:
    using catalog_exception::catalog_exception;
};

// A call would send more than MAX_CALL_REQUESTS requests; with the limit.
class request_limit_exceeded final
    : public catalog_exception<i18n_strings::error_request_limit_exceeded, call_limit_exceeded> {
public:
    using catalog_exception::catalog_exception;
};

// A meta-scan would list more than MAX_METASCAN_ENTRIES entries; with the limit.
class entry_limit_exceeded final
    : public catalog_exception<i18n_strings::error_entry_limit_exceeded, call_limit_exceeded> {
public:
    using catalog_exception::catalog_exception;
};

}  // namespace tarvolin::monitoring_modules::redfish::exceptions
