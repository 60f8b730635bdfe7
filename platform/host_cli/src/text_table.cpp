/*
 * Cleans text for a terminal and lays rows out in columns. The headers are stored as the first
 * row, so print measures and writes them like the others. add_row cleans cells before storing
 * them, which means widths are measured on the text that is shown. Output waits for print, since a
 * column's width depends on all rows.
 */
#include "text_table.hpp"

#include <algorithm>
#include <utility>

namespace tarvolin::monitoring_modules::host_cli {

namespace {

// Skips UTF-8 continuation bytes (10xxxxxx), so a two-byte letter such as "é" counts as one.
std::size_t code_points(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U;
    }));
}

}  // namespace

std::string printable(const std::string& text) {
    std::string result;
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) {
        --end;
    }
    for (std::size_t index = 0; index < end; ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        // In UTF-8 the C1 controls are the pairs C2 80 to C2 9F. A pair becomes one '?', hence the
        // extra step of index; C2 B0, the degree sign, is kept.
        const bool c1 = byte == 0xC2 && index + 1 < end &&
                        static_cast<unsigned char>(text[index + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[index + 1]) <= 0x9F;
        if (c1) {
            result += '?';
            ++index;
        } else if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            result += '?';
        } else {
            result += static_cast<char>(byte);
        }
    }
    return result;
}

text_table::text_table(std::vector<std::string> headers) {
    rows_.push_back(std::move(headers));
}

void text_table::add_row(std::vector<std::string> cells) {
    for (auto& cell : cells) {
        cell = printable(cell);
    }
    rows_.push_back(std::move(cells));
}

void text_table::print(std::ostream& out, const std::string& indent) const {
    std::vector<std::size_t> widths;
    for (const auto& row : rows_) {
        // Rows may differ in length; widths grows to the longest and does not shrink.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], code_points(row[column]));
        }
    }
    for (const auto& row : rows_) {
        std::string line = indent;
        for (std::size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            if (column + 1 < row.size()) {
                // The width is at least the cell's own count, so the subtraction cannot wrap.
                // Three characters in a column of five get four blanks; the last cell gets none.
                line.append(widths[column] - code_points(row[column]) + 2, ' ');
            }
        }
        out << line << '\n';
    }
}

}  // namespace tarvolin::monitoring_modules::host_cli
