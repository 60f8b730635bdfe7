// The CSV parser of the JSON-pointer parser on any text. Input: the delimiter byte, then "h"
// for a text with a header line (any other byte: none), then the CSV text. Invariants: rows
// written back as CSV, every field quoted, read back to the same rows; a text without quotes
// reads as its lines split at the delimiter.
#include "fuzz_support.hpp"

#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/parser_factories.hpp>
#include <libparser/exceptions.hpp>

#include <map>
#include <memory>

namespace tarvolin::monitoring_modules::fuzzing {
namespace {

using rows = std::vector<std::vector<std::string>>;

// Rows of a parser made without header: each row is an array of texts.
rows rows_of(const libparser::parser_interface& parser) {
    rows result(parser.get_string_array("").size());
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] = parser.get_string_array(std::to_string(i));
    }
    return result;
}

std::string quoted_csv(const rows& table, char delimiter) {
    std::string text;
    for (const auto& row : table) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            text += i == 0 ? "\"" : std::string{delimiter, '"'};
            for (const char c : row[i]) {
                text += c == '"' ? "\"\"" : std::string(1, c);
            }
            text += '"';
        }
        text += "\r\n";
    }
    return text;
}

// Lines end in LF, CR LF or CR; empty lines are skipped.
rows plain_rows(const std::string& text, char delimiter) {
    rows result;
    std::string line;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at < text.size() && text[at] != '\n' && text[at] != '\r') {
            line += text[at];
            continue;
        }
        if (!line.empty()) {
            result.push_back(split(line, delimiter));
        }
        line.clear();
    }
    return result;
}

void check_without_header(const libparser::parser_interface& parser, const std::string& text, char delimiter) {
    const rows table = rows_of(parser);
    if (text.find('"') == std::string::npos) {
        require(table == plain_rows(text, delimiter), "a text without quotes reads as other rows");
    }
    const auto again = libjsonparser::create_csv_parser(quoted_csv(table, delimiter), false, delimiter);
    require(rows_of(*again) == table, "rows written back with quotes read as other rows");
}

void check_with_header(const libparser::parser_interface& parser, const std::string& text, char delimiter) {
    if (text.find('"') != std::string::npos) {
        return;
    }
    const rows lines = plain_rows(text, delimiter);
    const auto count = parser.get_string_array("").size();
    require(count == (lines.empty() ? 0 : lines.size() - 1), "a row is lost or added under a header");
    for (std::size_t i = 0; i < count; ++i) {
        std::map<std::string, std::string> expected;
        for (std::size_t j = 0; j < lines[i + 1].size() && j < lines[0].size(); ++j) {
            expected[lines[0][j]] = lines[i + 1][j];
        }
        require(parser.get_string_object(std::to_string(i)) == expected, "a row reads as another object");
    }
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvolin::monitoring_modules;
    using namespace tarvolin::monitoring_modules::fuzzing;
    if (size < 2) {
        return 0;
    }
    const char delimiter = static_cast<char>(data[0]);
    const bool has_header = data[1] == 'h';
    const std::string text = input_text(data + 2, size - 2);
    std::unique_ptr<libparser::parser_interface> parser;
    try {
        parser = libjsonparser::create_csv_parser(text, has_header, delimiter);
    } catch (const libjsonparser::exceptions::parse_error&) {
        return 0;
    }
    parser->str();
    // A line end or a quote as delimiter keeps its own meaning; the row rules do not apply.
    if (delimiter == '\n' || delimiter == '\r' || delimiter == '"') {
        return 0;
    }
    if (has_header) {
        check_with_header(*parser, text, delimiter);
    } else {
        check_without_header(*parser, text, delimiter);
    }
    return 0;
}
