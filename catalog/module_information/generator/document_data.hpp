#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace tarvolin::monitoring_modules::module_information_generator {

// Reads the hand-written document data (JSON, members in document order). Throws
// std::runtime_error when the file cannot be read, is not JSON, or an object repeats a member
// name: the parser would silently keep only one of them.
nlohmann::ordered_json read_document_data(const std::string& path);

}  // namespace tarvolin::monitoring_modules::module_information_generator
