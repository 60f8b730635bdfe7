#pragma once

#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::module_information_generator {

struct translation {
    std::string key;
    std::string text;
};

// Reads a translation file: one "key<TAB>text" per line; blank lines and lines starting with
// '#' are skipped. Throws std::runtime_error naming the file and line for a malformed line, a
// key given twice or an empty text.
std::vector<translation> read_translations(const std::string& path);

}  // namespace tarvolin::monitoring_modules::module_information_generator
