// parse_json_document on any text. Invariants: it accepts exactly the JSON texts that nest
// no deeper than max_nesting_depth, and the compact text of a document reads back to the
// same document and the same text.
#include "fuzz_support.hpp"

#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/json_document.hpp>
#include <libjsonparser/json_value.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace tarvolin::monitoring_modules::fuzzing {
namespace {

using json = nlohmann::json;
using libjsonparser::max_nesting_depth;

// Counts nesting only; nlohmann's SAX parser itself keeps no recursion.
class depth_meter final : public nlohmann::json_sax<json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    // Returning false ends the parse and makes sax_parse return false, so malformed text shows up
    // as a result and not as an exception.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    // After a failed parse this holds only the depth reached before the error, so it has meaning
    // only when sax_parse returned true.
    std::size_t deepest = 0;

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

// The deepest nesting of a document, without recursion.
std::size_t depth_of(const json& document) {
    std::size_t deepest = 0;
    // Each entry pairs a node with the number of containers around it. The pointers stay valid
    // because the document is not changed during the walk.
    std::vector<std::pair<const json*, std::size_t>> pending{{&document, 0}};
    while (!pending.empty()) {
        // Copies the entry, since a reference into the vector would dangle after pop_back.
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured()) {
            continue;
        }
        // For {"a":[1]} the object at depth 0 gives 1, the array at depth 1 gives 2, and the
        // number is skipped, so the result is 2.
        deepest = std::max(deepest, depth + 1);
        for (const auto& element : *value) {
            pending.emplace_back(&element, depth + 1);
        }
    }
    return deepest;
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvolin::monitoring_modules;
    using namespace tarvolin::monitoring_modules::fuzzing;
    const std::string text = input_text(data, size);

    depth_meter meter;
    // This reading is independent of parse_json_document and has no depth limit of its own, so it
    // can judge both acceptance and refusal below.
    const bool is_json = nlohmann::json::sax_parse(text, &meter);
    json document;
    try {
        document = libjsonparser::parse_json_document(text);
    } catch (const libjsonparser::exceptions::parse_error&) {
        // Refusal is right in two cases only: the text is malformed, or it nests too deep. The
        // depth is consulted only for well-formed text.
        require(!is_json || meter.deepest > max_nesting_depth, "a JSON text within the depth limit was refused");
        return 0;
    }
    require(is_json, "a text that is not JSON was accepted");
    require(depth_of(document) <= max_nesting_depth, "a document deeper than the limit was accepted");

    const std::string compact = libjsonparser::compact_json(document);
    json again;
    try {
        again = libjsonparser::parse_json_document(compact);
    } catch (const libjsonparser::exceptions::parse_error&) {
        fail("the compact text of a document does not read back");
    }
    require(again == document, "the compact text reads back to another document");
    // Equality alone is not enough: nlohmann compares the integer 1 and the float 1.0 as equal,
    // while their texts differ.
    require(libjsonparser::compact_json(again) == compact, "the compact text changes when read back");
    return 0;
}
