/*
 * Gives the tests shared access to the compiled-in document and to the catalog file, so that one
 * can be compared with the other. The parsed and loaded values are function-local statics, built
 * on first use and then handed out by const reference for the rest of the run.
 */
#pragma once

// The generated document, parsed once, and the catalog it is generated from.

#include "catalog_data.hpp"

#include <redfish/module_information.hpp>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::redfish::testing {

using json = nlohmann::ordered_json;

inline const std::string& document_text() {
    return module_information;
}

// Through the const reference operator[] cannot add a member, so the names passed to it must
// exist.
inline const json& document() {
    static const json parsed = json::parse(module_information);
    return parsed;
}

// The document without its "Text" member: what the translations do not touch.
inline json document_without_text() {
    // A copy, so the erase leaves the shared document whole.
    json rest = document();
    rest.erase("Text");
    return rest;
}

inline const std::vector<catalog_data::catalog_entry>& catalog() {
    static const auto entries = catalog_data::read_catalog(MODULE_SOURCE_DIR "/catalog/data/catalog.tsv");
    return entries;
}

inline const std::map<std::string, std::string>& catalog_texts() {
    static const auto texts = [] {
        std::map<std::string, std::string> by_key;
        for (const auto& entry : catalog()) {
            by_key.emplace(entry.key, entry.text);
        }
        return by_key;
    }();
    return texts;
}

inline std::vector<std::string> member_names(const json& object) {
    std::vector<std::string> names;
    for (auto member = object.begin(); member != object.end(); ++member) {
        names.push_back(member.key());
    }
    return names;
}

}  // namespace tarvolin::monitoring_modules::redfish::testing
