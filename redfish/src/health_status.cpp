/*
 * Turns health texts of Redfish documents into lookup values and builds the message for a failed
 * drive. get_health_status reads one field and separates three outcomes: a known text, an unknown
 * text, and no text at all. get_first_health_status builds on it and uses the exception for the
 * last outcome as its signal to try the next field.
 */
#include "health_status.hpp"

#include <libparser/exceptions.hpp>
#include <libzorihelper/exceptions.hpp>
#include <redfish/i18n_strings.hpp>

namespace tarvolin::monitoring_modules::redfish {

namespace {

std::string queried_field(const std::string& field) {
    return "The queried field \"" + field + "\"";
}

// A failure text must not fail: members of any shape fall back, also those (several values, a
// path through a text) for which get_value_string_or would raise.
std::string text_or(const libparser::parser_interface& drive, const std::string& query, const std::string& fallback) {
    try {
        return drive.get_value_string_or(query, fallback);
    } catch (const libparser::exceptions::exception&) {
        return fallback;
    }
}

}  // namespace

template <typename DocumentPointer>
lookups::lookup_health get_health_status(const std::string& field, const DocumentPointer& document,
                                         const std::shared_ptr<liblog::log_interface>& log) {
    // Tested before any access to the document, so a null pointer is never dereferenced and
    // nothing is logged for it.
    if (!document) {
        return lookups::lookup_health{lookups::lookup_health::critical};
    }
    std::string text;
    try {
        text = document->get_value_string(field);
    } catch (const libparser::exceptions::empty_result& e) {
        log->log(liblog::severity::error, queried_field(field) + " is empty: " + e.what());
        // Rethrows the original exception; get_first_health_status depends on its type to go on to
        // the next field.
        throw;
    }
    try {
        return lookups::lookup_health::reverse_lookup(text);
    } catch (const libzorihelper::utils::exceptions::invalid_reverse_lookup_value& e) {
        log->log(liblog::severity::error, queried_field(field) + " has an unknown value: " + e.what());
        // Returned rather than thrown, so an unknown text also ends the search in
        // get_first_health_status: later fields are not tried.
        return lookups::lookup_health{lookups::lookup_health::offline};
    }
}

// The template bodies are visible only in this source file, and the header declares these
// instances extern. Another pointer type needs its own instantiation here, or its callers fail to
// link.
template lookups::lookup_health get_health_status(const std::string&,
                                                  const std::unique_ptr<libparser::parser_interface>&,
                                                  const std::shared_ptr<liblog::log_interface>&);
template lookups::lookup_health get_health_status(const std::string&,
                                                  const std::shared_ptr<libparser::parser_interface>&,
                                                  const std::shared_ptr<liblog::log_interface>&);

template <typename DocumentPointer>
lookups::lookup_health get_first_health_status(std::initializer_list<const char*> fields,
                                               const DocumentPointer& document,
                                               const std::shared_ptr<liblog::log_interface>& log) {
    // With the fields "Status.HealthRollup" and "Status.Health", a document that lacks the first
    // logs one error and gives the health of the second. A null document gives critical at the
    // first field. Each name becomes a std::string here because get_health_status takes one.
    for (const std::string field : fields) {
        // Only empty_result is swallowed, as get_health_status has already logged it; other errors
        // end the search and reach the caller.
        try {
            return get_health_status(field, document, log);
        } catch (const libparser::exceptions::empty_result&) {
        }
    }
    // Also reached with an empty list of fields, even for a null document.
    return lookups::lookup_health{lookups::lookup_health::offline};
}

template lookups::lookup_health get_first_health_status(std::initializer_list<const char*>,
                                                        const std::unique_ptr<libparser::parser_interface>&,
                                                        const std::shared_ptr<liblog::log_interface>&);
template lookups::lookup_health get_first_health_status(std::initializer_list<const char*>,
                                                        const std::shared_ptr<libparser::parser_interface>&,
                                                        const std::shared_ptr<liblog::log_interface>&);

// The drive must not be null, as it is dereferenced without a test.
libi18n::i18n_msg get_error_drive_failed(const std::shared_ptr<libparser::parser_interface>& drive,
                                         const lookups::lookup_health& health) {
    const auto name = text_or(*drive, "Name", "Unknown");
    // Falls back to an empty text, not to a placeholder, so that the last line can tell that there
    // is no label. A label "Bay 3" wins over the name "Disk 0"; without a label, "Disk 0" is
    // shown.
    const auto label = text_or(*drive, "PhysicalLocation.PartLocation.ServiceLabel", "");
    const auto serial = text_or(*drive, "SerialNumber", "n/a");
    return i18n_strings::error_drive_failed(label.empty() ? name : label, serial, health.display());
}

}  // namespace tarvolin::monitoring_modules::redfish
