#pragma once

#include "lookups/lookup_health.hpp"

#include <initializer_list>
#include <memory>
#include <string>

#include <libi18n/i18n_msg.hpp>
#include <liblog/log_interface.hpp>
#include <libparser/parser_interface.hpp>

namespace tarvolin::monitoring_modules::redfish {

// Reads one health field (a dotted query such as "Status.HealthRollup") of a Redfish document.
// A null document gives critical without a read. A missing or empty field is logged at severity 3
// and its libparser::exceptions::empty_result rethrown, so that the caller decides what it means;
// an unrecognised text is logged at severity 3 and gives offline. Other errors pass unlogged.
// The logger must not be null.
template <typename DocumentPointer>
lookups::lookup_health get_health_status(const std::string& field, const DocumentPointer& document,
                                         const std::shared_ptr<liblog::log_interface>& log);

extern template lookups::lookup_health get_health_status(const std::string&,
                                                         const std::unique_ptr<libparser::parser_interface>&,
                                                         const std::shared_ptr<liblog::log_interface>&);
extern template lookups::lookup_health get_health_status(const std::string&,
                                                         const std::shared_ptr<libparser::parser_interface>&,
                                                         const std::shared_ptr<liblog::log_interface>&);

// The health of the first of the fields that holds one, each missing or empty field logged as
// get_health_status logs it; offline when none holds one.
template <typename DocumentPointer>
lookups::lookup_health get_first_health_status(std::initializer_list<const char*> fields,
                                               const DocumentPointer& document,
                                               const std::shared_ptr<liblog::log_interface>& log);

extern template lookups::lookup_health get_first_health_status(std::initializer_list<const char*>,
                                                               const std::unique_ptr<libparser::parser_interface>&,
                                                               const std::shared_ptr<liblog::log_interface>&);
extern template lookups::lookup_health get_first_health_status(std::initializer_list<const char*>,
                                                               const std::shared_ptr<libparser::parser_interface>&,
                                                               const std::shared_ptr<liblog::log_interface>&);

// "error.drive_failed" for one drive: its service label (else its name, else "Unknown"), its serial
// number (else "n/a") and the display text of its health. Never fails on missing members.
libi18n::i18n_msg get_error_drive_failed(const std::shared_ptr<libparser::parser_interface>& drive,
                                         const lookups::lookup_health& health);

}  // namespace tarvolin::monitoring_modules::redfish
