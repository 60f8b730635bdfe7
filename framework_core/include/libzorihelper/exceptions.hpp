/*
 * Defines the exceptions the framework raises; the concrete ones build their catalog message from
 * their arguments, so a throw site passes only the varying parts. The classes form a tree:
 * container, initialization and setting errors share the base exception, and the first two groups
 * have a base of their own, so a handler can be as broad or as narrow as it needs. The two lookup
 * errors stand apart and are created through make, which adds the list of accepted values from the
 * function templates above them.
 */
#pragma once

#include <libi18n/i18n_exception.hpp>
#include <libi18n/i18n_msg.hpp>
#include <libzorihelper/i18n_strings.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

// The framework's failures. Each concrete class is raised with one catalog entry; type names in
// the service-container errors are std::type_info::name() texts (mangled), never key values.
namespace tarvolin::monitoring_modules::libzorihelper::utils::exceptions {

class exception : public libi18n::_i18n_exception<libi18n::i18n_exception> {
public:
    explicit exception(libi18n::i18n_msg message) : _i18n_exception(std::move(message)) {}
};

class service_container_error : public libi18n::_i18n_exception<exception> {
public:
    explicit service_container_error(libi18n::i18n_msg message) : _i18n_exception(std::move(message)) {}
};

class initialization_error : public libi18n::_i18n_exception<exception> {
public:
    explicit initialization_error(libi18n::i18n_msg message) : _i18n_exception(std::move(message)) {}
};

class instance_not_available final : public libi18n::_i18n_exception<service_container_error> {
public:
    template <class TypeName>
    explicit instance_not_available(const TypeName& type_name)
        : _i18n_exception(i18n_strings::libzorihelper_error_instance_not_available(type_name)) {}
};

class factory_not_available final : public libi18n::_i18n_exception<service_container_error> {
public:
    template <class TypeName>
    explicit factory_not_available(const TypeName& type_name)
        : _i18n_exception(i18n_strings::libzorihelper_error_factory_not_available(type_name)) {}
};

class already_contains_instance final : public libi18n::_i18n_exception<service_container_error> {
public:
    template <class TypeName>
    explicit already_contains_instance(const TypeName& type_name)
        : _i18n_exception(i18n_strings::libzorihelper_error_already_contains_instance(type_name)) {}
};

class already_contains_factory final : public libi18n::_i18n_exception<service_container_error> {
public:
    template <class TypeName>
    explicit already_contains_factory(const TypeName& type_name)
        : _i18n_exception(i18n_strings::libzorihelper_error_already_contains_factory(type_name)) {}
};

class instance_not_available_key final : public libi18n::_i18n_exception<service_container_error> {
public:
    // Both parameters are templates, so swapped arguments still compile; the type name comes
    // first, then the key's type name.
    template <class TypeName, class KeyTypeName>
    instance_not_available_key(const TypeName& type_name, const KeyTypeName& key_type_name)
        : _i18n_exception(
              i18n_strings::libzorihelper_error_instance_not_available_key(type_name, key_type_name)) {}
};

class already_contains_instance_key final : public libi18n::_i18n_exception<service_container_error> {
public:
    template <class TypeName, class KeyTypeName>
    already_contains_instance_key(const TypeName& type_name, const KeyTypeName& key_type_name)
        : _i18n_exception(i18n_strings::libzorihelper_error_already_contains_instance_key(
              type_name, key_type_name)) {}
};

class channel_map_not_initialized final : public libi18n::_i18n_exception<initialization_error> {
public:
    channel_map_not_initialized()
        : _i18n_exception(i18n_strings::libzorihelper_error_channel_map_not_initialized()) {}
};

// Raised by the settings wrapper with the full key; the base settings catch it for "interval".
class setting_not_available final : public libi18n::_i18n_exception<exception> {
public:
    template <class Name>
    explicit setting_not_available(const Name& setting_name)
        : _i18n_exception(i18n_strings::libzorihelper_error_setting_not_available(setting_name)) {}
};

class setting_selection_parse_error final : public libi18n::_i18n_exception<exception> {
public:
    template <class Text, class SelectionName>
    setting_selection_parse_error(const Text& text, const SelectionName& selection_name)
        : _i18n_exception(
              i18n_strings::libzorihelper_error_setting_selection_parse_error(text, selection_name)) {}
};

// A lookup type L offers its reverse map, `static std::map<std::string, L::values>
// reverse_lookups()`, and `L::value_names`, a table of utils::enum_name<L::values> in ascending
// order of value (enum_names.hpp).
template <class L>
std::string list_possible_reverse_values() {
    // One local copy, because reverse_lookups returns by value: begin() and end() of two calls
    // would belong to different maps. As a std::map it lists the names in text order, not by
    // enumerator value.
    const std::map<std::string, typename L::values> reverse = L::reverse_lookups();
    std::string list;
    for (auto entry = reverse.begin(); entry != reverse.end(); ++entry) {
        // The separator goes before every name but the first: keys "a" and "b" give "a, b", and an
        // empty map gives an empty text.
        if (entry != reverse.begin()) {
            list += ", ";
        }
        list += entry->first;
    }
    return list;
}

// "critical (0), warning (1), ...": fixed per lookup type, built once from its table.
template <class L>
const std::string& list_valid_lookup_values() {
    // Each lookup type has its own static, filled by the lambda on the first call; if threads meet
    // there, one fills it while the others wait.
    static const std::string list = [] {
        std::string text;
        for (const auto& entry : L::value_names) {
            // An empty text marks the first entry; this works even for an empty name, since each
            // entry adds at least its number in brackets.
            if (!text.empty()) {
                text += ", ";
            }
            // std::to_string takes no scoped enumeration, hence the cast, and the name becomes a
            // std::string so that + can join it.
            text += std::string(entry.name) + " (" +
                    std::to_string(static_cast<std::int64_t>(entry.value)) + ")";
        }
        return text;
    }();
    // The static lives until the program ends, so callers may keep the reference.
    return list;
}

// Not derived from the family's exception: only handlers of libi18n::i18n_exception and its
// bases see the lookup errors.
class invalid_reverse_lookup_value final : public libi18n::i18n_exception {
public:
    // A function rather than a public constructor, because L appears in no argument and a
    // constructor's template arguments cannot be written out: call make<L>(text).
    template <class L>
    static invalid_reverse_lookup_value make(const std::string& text) {
        return invalid_reverse_lookup_value(i18n_strings::libzorihelper_error_invalid_reverse_lookup_value(
            text, list_possible_reverse_values<L>()));
    }

private:
    explicit invalid_reverse_lookup_value(libi18n::i18n_msg message) : i18n_exception(std::move(message)) {}
};

class invalid_lookup_value final : public libi18n::i18n_exception {
public:
    // Takes a plain 64-bit integer, not an L::values, so a number that no enumerator has can be
    // reported as it is.
    template <class L>
    static invalid_lookup_value make(std::int64_t value) {
        return invalid_lookup_value(i18n_strings::libzorihelper_error_invalid_lookup_value(
            std::to_string(value), list_valid_lookup_values<L>()));
    }

private:
    explicit invalid_lookup_value(libi18n::i18n_msg message) : i18n_exception(std::move(message)) {}
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::utils::exceptions
