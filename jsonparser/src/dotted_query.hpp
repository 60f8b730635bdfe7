#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace tarvolin::monitoring_modules::libjsonparser {

// Resolves a dotted query like the JSON Pointer it stands for: "." separates reference tokens,
// "\." is a dot inside a name, every other character ("/" and "~" too) belongs to the name,
// and "" is the whole value. An array takes an RFC 6901 index.
//
// A missing member, and a value found empty, raise empty_result with the query; every other
// failure raises query_error with the pointer error's text ("Index exceeds array size",
// "Invalid array index", "Expected object or array").
const nlohmann::json& resolve_dotted_query(const nlohmann::json& document, const std::string& query);

// As resolve_dotted_query, but null where that raises empty_result.
const nlohmann::json* find_dotted_query(const nlohmann::json& document, const std::string& query);

}  // namespace tarvolin::monitoring_modules::libjsonparser
