#pragma once

#include "catalog_data.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <vector>

namespace tarvolin::monitoring_modules::module_information_generator {

using catalog_data::catalog_entry;

// Builds the module-information document from its data:
// - every object {"catalog_text": key} becomes the English catalog text of that key;
// - the member "Text" maps each language, in stored order, to the source of its texts: "catalog"
//   for the catalog's English texts, otherwise the name of a translation file
//   <text_directory>/<name>.tsv. Each language carries its keys in catalog order.
// Throws std::runtime_error for a key the catalog lacks or a malformed source.
nlohmann::ordered_json build_document(const nlohmann::ordered_json& data,
                                      const std::vector<catalog_entry>& catalog,
                                      const std::filesystem::path& text_directory);

}  // namespace tarvolin::monitoring_modules::module_information_generator
