#pragma once

// Reader of catalog/data/catalog.tsv for the build-time generators.

#include <cstddef>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::catalog_data {

struct catalog_entry {
    std::vector<std::string> libraries;  // library namespaces that hold the entry besides redfish
    std::string key;
    unsigned n = 0;  // number of placeholders
    std::string text;
};

namespace detail {

inline std::vector<std::string> split_fields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t found = line.find(separator, start);
        fields.push_back(line.substr(start, found - start));
        if (found == std::string::npos) {
            return fields;
        }
        start = found + 1;
    }
}

inline unsigned parse_count(const std::string& field) {
    if (field.empty() || field.size() > 2 || field.find_first_not_of("0123456789") != std::string::npos) {
        throw std::invalid_argument("placeholder count is not a small number: " + field);
    }
    return static_cast<unsigned>(std::stoul(field));
}

}  // namespace detail

// The C++ name of an entry object: "-1" becomes "neg1", then every "." becomes "_".
inline std::string object_name(const std::string& key) {
    std::string name;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (key.compare(i, 2, "-1") == 0) {
            name += "neg1";
            ++i;
        } else {
            name += key[i] == '.' ? '_' : key[i];
        }
    }
    return name;
}

// Lines starting with '#' and blank lines are skipped; every other line is
// "libraries<TAB>key<TAB>N<TAB>text" with libraries a comma-separated list or "-".
// Throws std::runtime_error naming the file and line for anything else.
inline std::vector<catalog_entry> read_catalog(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    std::vector<catalog_entry> entries;
    std::string line;
    for (unsigned line_number = 1; std::getline(in, line); ++line_number) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::string where = path + ":" + std::to_string(line_number) + ": ";
        const std::vector<std::string> fields = detail::split_fields(line, '\t');
        if (fields.size() != 4) {
            throw std::runtime_error(where + "expected 4 TAB-separated fields, found " +
                                     std::to_string(fields.size()));
        }
        catalog_entry entry;
        if (fields[0] != "-") {
            entry.libraries = detail::split_fields(fields[0], ',');
        }
        entry.key = fields[1];
        try {
            entry.n = detail::parse_count(fields[2]);
        } catch (const std::exception& e) {
            throw std::runtime_error(where + e.what());
        }
        entry.text = fields[3];
        if (entry.key.empty()) {
            throw std::runtime_error(where + "empty key");
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace tarvolin::monitoring_modules::catalog_data
