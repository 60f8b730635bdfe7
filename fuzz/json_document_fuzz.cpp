// parse_json_document on any text. Invariants: it accepts exactly the JSON texts that nest
// no deeper than max_nesting_depth, reading an integer of any length as a big integer of its
// digits and another number beyond a double's range as a big decimal of its text; no double it
// holds is infinite; the size it gives is what walking the document finds; and the compact text
// of a document reads back to the same document and the same text.
#include "fuzz_support.hpp"

#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/json_document.hpp>
#include <libjsonparser/json_value.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace tarvolin::monitoring_modules::fuzzing {
namespace {

using json = nlohmann::json;
using libjsonparser::max_nesting_depth;

// nlohmann's error for a number beyond the range of a double.
constexpr int number_overflow = 406;

// Counts nesting and names, and keeps where nlohmann stopped; its SAX parser itself keeps no
// recursion.
class text_meter final : public nlohmann::json_sax<json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t&) override {
        ++names;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string& last_token,
                     const nlohmann::detail::exception& error) override {
        error_id = error.id;
        error_position = position;
        error_token = last_token;
        return false;
    }

    std::size_t deepest = 0;
    std::size_t names = 0;
    int error_id = 0;
    std::size_t error_position = 0;
    std::string error_token;

private:
    bool open() {
        // The increment comes first, so the outermost container counts as level 1: "[[1]]" gives 2
        // and a bare "7" gives 0.
        deepest = std::max(deepest, ++depth);
        return true;
    }
    bool close() {
        --depth;
        return true;
    }

    std::size_t depth = 0;
};

struct reading {
    bool is_json = false;
    std::size_t deepest = 0;
    std::size_t names = 0;
    // The number tokens that nlohmann could not read, in the order it met them.
    std::vector<std::string> long_numbers;
};

// nlohmann's reading of the text, where each number it refuses as a number overflow is replaced
// by a 0 and blanks, one after the other.
reading read_with_nlohmann(std::string text) {
    reading result;
    for (;;) {
        text_meter meter;
        result.is_json = json::sax_parse(text, &meter);
        result.deepest = meter.deepest;
        result.names = meter.names;
        const std::string& token = meter.error_token;
        if (result.is_json || meter.error_id != number_overflow) {
            return result;
        }
        require(meter.error_position >= token.size(), "a number overflow before its token");
        const std::size_t start = meter.error_position - token.size();
        require(text.compare(start, token.size(), token) == 0, "a number overflow elsewhere than its token");
        result.long_numbers.push_back(token);
        text.replace(start, token.size(), "0" + std::string(token.size() - 1, ' '));
    }
}

struct walked {
    std::size_t deepest = 0;
    std::size_t members = 0;
    // The texts of the big numbers beyond the range of a double, sorted.
    std::vector<std::string> long_numbers;
};

bool beyond_double(const std::string& number) {
    return !std::isfinite(std::strtod(number.c_str(), nullptr));
}

// The deepest nesting, the members and the long numbers of a document, without recursion.
walked walk(const json& document) {
    walked result;
    std::vector<std::pair<const json*, std::size_t>> pending{{&document, 0}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        require(!value->is_number_float() || std::isfinite(value->get<double>()), "a double is infinite");
        if (libjsonparser::is_big_number(*value)) {
            std::string text(libjsonparser::string_content(*value));
            const bool integral = text.find_first_of(".eE") == std::string::npos;
            require(libjsonparser::is_big_integer(*value) == integral, "a big number of the other kind");
            // Integers of 20 to 309 digits are big integers too, and within a double's range.
            const bool beyond = beyond_double(text);
            require(beyond || integral, "a big decimal within a double's range");
            if (beyond) {
                result.long_numbers.push_back(std::move(text));
            }
        }
        if (!value->is_structured()) {
            continue;
        }
        result.deepest = std::max(result.deepest, depth + 1);
        if (value->is_object()) {
            result.members += value->size();
        }
        for (const auto& element : *value) {
            pending.emplace_back(&element, depth + 1);
        }
    }
    std::sort(result.long_numbers.begin(), result.long_numbers.end());
    return result;
}

// Every long number of the document is one of the text's; all are there unless a repeated name
// replaced a member.
bool numbers_kept(std::vector<std::string> from_text, const walked& document, bool all) {
    std::sort(from_text.begin(), from_text.end());
    if (all) {
        return from_text == document.long_numbers;
    }
    return std::includes(from_text.begin(), from_text.end(), document.long_numbers.begin(),
                         document.long_numbers.end());
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvolin::monitoring_modules;
    using namespace tarvolin::monitoring_modules::fuzzing;
    const std::string text = input_text(data, size);

    const reading expected = read_with_nlohmann(text);
    libjsonparser::parsed_document parsed;
    try {
        parsed = libjsonparser::read_json_document(text);
    } catch (const libjsonparser::exceptions::parse_error&) {
        require(!expected.is_json || expected.deepest > max_nesting_depth,
                "a JSON text within the depth limit was refused");
        return 0;
    }
    const json& document = parsed.value;
    require(expected.is_json, "a text that is not JSON was accepted");
    const walked found = walk(document);
    require(found.deepest <= max_nesting_depth, "a document deeper than the limit was accepted");
    require(numbers_kept(expected.long_numbers, found, found.members == expected.names),
            "a long number is not the big number of its text");
    require(parsed.size == libjsonparser::parsed_size_of(document), "the size read is not the size walked");

    const std::string compact = libjsonparser::compact_json(document);
    json again;
    try {
        again = libjsonparser::parse_json_document(compact);
    } catch (const libjsonparser::exceptions::parse_error&) {
        fail("the compact text of a document does not read back");
    }
    require(again == document, "the compact text reads back to another document");
    require(libjsonparser::compact_json(again) == compact, "the compact text changes when read back");
    return 0;
}
