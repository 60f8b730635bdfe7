#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace tarvolin::monitoring_modules::libjsonparser {

// Deeper documents are refused: nlohmann copies and compares values recursively, so an
// unbounded nesting would exhaust the stack later.
inline constexpr std::size_t max_nesting_depth = 1024;

// Reads one JSON text (RFC 8259, nothing after it). Integral numbers beyond 64 bits become big
// integers (json_value.hpp). Raises exceptions::parse_error with the reader's message, which
// quotes at most a short excerpt of the text.
nlohmann::json parse_json_document(const std::string& text);

}  // namespace tarvolin::monitoring_modules::libjsonparser
