#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace tarvolin::monitoring_modules::libjsonparser {

// Reads CSV text into an array of rows, every field a text. Lines end in LF, CR LF or CR; empty
// lines are skipped. A field may be quoted with '"', a quote inside it doubled; quoted fields
// may hold delimiters and line ends. With has_header the first line names the columns and each
// further line becomes an object (fields beyond the names are dropped, missing ones left out);
// otherwise each line becomes an array. An unterminated quote raises parse_error.
nlohmann::json read_csv_document(const std::string& text, bool has_header, char delimiter);

}  // namespace tarvolin::monitoring_modules::libjsonparser
