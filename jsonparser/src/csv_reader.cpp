/*
 * Turns CSV text into a JSON array with one element per non-empty line: an object keyed by the
 * first line's fields when there is a header, otherwise an array of the fields. A single cursor
 * moves forward through the text; rows are pulled from it one at a time until none is left, and
 * each row leaves the cursor past its line end. Values stay strings, with no conversion to
 * numbers.
 */
#include "csv_reader.hpp"

#include <libjsonparser/exceptions.hpp>

#include <optional>
#include <vector>

namespace tarvolin::monitoring_modules::libjsonparser {

namespace {

using row = std::vector<std::string>;

class csv_lines {
public:
    csv_lines(const std::string& text, char delimiter) : text(text), delimiter(delimiter) {}

    // The next non-empty line's fields, or nothing at the end of the text.
    std::optional<row> next() {
        while (at < text.size()) {
            if (skip_line_end()) {
                continue;
            }
            return read_row();
        }
        return std::nullopt;
    }

private:
    // Reads text[at] unchecked, so callers first make sure that at is inside the text. "\r\n"
    // counts as one line end.
    bool skip_line_end() {
        if (text[at] == '\r') {
            at += (at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
            return true;
        }
        if (text[at] == '\n') {
            ++at;
            return true;
        }
        return false;
    }

    row read_row() {
        row fields;
        while (true) {
            fields.push_back(read_field());
            // A delimiter at the very end still yields a last empty field: "a," gives "a" and "".
            if (at >= text.size() || skip_line_end()) {
                return fields;
            }
            ++at;  // the delimiter
        }
    }

    // Stops at the delimiter or line end after the field, without consuming it.
    std::string read_field() {
        std::string field;
        bool quoted = false;
        const std::size_t start = at;
        while (at < text.size()) {
            const char c = text[at];
            if (quoted) {
                // Tested before the closing quote, so that "a""b" in quotes reads as a"b.
                if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                    field += '"';
                    at += 2;
                    continue;
                }
                if (c == '"') {
                    quoted = false;
                } else {
                    field += c;
                }
            } else if (c == '"' && at == start) {
                quoted = true;
            } else if (c == delimiter || c == '\n' || c == '\r') {
                return field;
            } else {
                field += c;
            }
            ++at;
        }
        if (quoted) {
            throw exceptions::parse_error("Unexpected end of CSV text inside a quoted field");
        }
        return field;
    }

    // Held by reference, so the text must outlive this object.
    const std::string& text;
    const char delimiter;
    std::size_t at = 0;
};

}  // namespace

nlohmann::json read_csv_document(const std::string& text, bool has_header, char delimiter) {
    csv_lines lines(text, delimiter);
    nlohmann::json document = nlohmann::json::array();
    std::optional<row> names;
    if (has_header && !(names = lines.next())) {
        return document;
    }
    while (auto fields = lines.next()) {
        if (!has_header) {
            document.push_back(std::move(*fields));
            continue;
        }
        nlohmann::json object = nlohmann::json::object();
        for (std::size_t i = 0; i < fields->size() && i < names->size(); ++i) {
            object[(*names)[i]] = std::move((*fields)[i]);
        }
        document.push_back(std::move(object));
    }
    return document;
}

}  // namespace tarvolin::monitoring_modules::libjsonparser
