/*
 * Parses a tab-separated file line by line into key and text pairs, in file order, and gives up at
 * the first bad line. The checks build on one another: a line is known to have a tab before it is
 * split, and its text is known to be filled before the key is recorded. Failures found in a line
 * carry the path and line number.
 */
#include "translation_file.hpp"

#include <fstream>
#include <set>
#include <stdexcept>

namespace tarvolin::monitoring_modules::module_information_generator {

namespace {

[[noreturn]] void fail(const std::string& path, unsigned line_number, const std::string& what) {
    throw std::runtime_error(path + ":" + std::to_string(line_number) + ": " + what);
}

}  // namespace

std::vector<translation> read_translations(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    std::vector<translation> translations;
    std::set<std::string> keys;
    std::string line;
    unsigned line_number = 0;
    while (std::getline(in, line)) {
        // Counted before the skip below, so comments and blank lines keep the numbers equal to
        // those an editor shows.
        ++line_number;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // A carriage return would end up inside the text and the document may hold no control
        // character.
        if (line.find('\r') != std::string::npos) {
            fail(path, line_number, "carriage return in line");
        }
        const auto tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) {
            fail(path, line_number, "expected key<TAB>text");
        }
        // With the first tab at 2, characters 0 and 1 form the key and everything from 3 on the
        // text.
        translation entry{line.substr(0, tab), line.substr(tab + 1)};
        if (entry.text.empty()) {
            fail(path, line_number, "empty text for " + entry.key);
        }
        if (entry.text.find('\t') != std::string::npos) {
            fail(path, line_number, "TAB inside the text of " + entry.key);
        }
        if (!keys.insert(entry.key).second) {
            fail(path, line_number, "key given twice: " + entry.key);
        }
        translations.push_back(std::move(entry));
    }
    return translations;
}

}  // namespace tarvolin::monitoring_modules::module_information_generator
