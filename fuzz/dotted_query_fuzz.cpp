// The JSON-pointer parser: a body read as a document, then every getter with each query.
// Input: the queries on the first line, separated by TAB, then the body. Invariants: the
// getters agree with perform_query on what is found, empty or of which type, a sub-document
// shows the node it was made of, and sub-documents outlive their parser.
#include "parser_getters.hpp"

#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/json_value.hpp>
#include <libjsonparser/jsonpointer_parser.hpp>
#include <libparser/exceptions.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tarvolin::monitoring_modules::fuzzing {
namespace {

using libjsonparser::jsonpointer_parser;
using libparser::parser_interface;
using sub_documents = std::vector<std::unique_ptr<parser_interface>>;

// The number the C++ library reads from a text: what the getters promise to read alike.
template <class Number, class Read>
std::optional<Number> library_number(const std::string& text, Read&& read) {
    try {
        return read(text);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return std::nullopt;
}

template <class Number, class Getter>
std::optional<Number> getter_number(Getter&& getter) {
    try {
        return getter();
    } catch (const libjsonparser::exceptions::conversion_error&) {
        return std::nullopt;
    }
}

// Texts convert like std::stoll and like std::stod in decimal: "nan", "inf" and hexadecimal
// texts are refused.
void check_text_numbers(const jsonpointer_parser& parser, const std::string& query, const std::string& text) {
    const auto integer = getter_number<std::int64_t>([&] { return parser.get_value_int64(query); });
    require(integer == library_number<std::int64_t>(text, [](const std::string& t) { return std::stoll(t); }),
            "get_value_int64 reads a text unlike std::stoll");

    const auto start = text.find_first_not_of(" \t\n\v\f\r+-");
    const auto letter = start == std::string::npos ? '\0' : static_cast<char>(text[start] | 0x20);
    const bool not_decimal = letter == 'n' || letter == 'i' ||
                             (letter == '0' && start + 1 < text.size() && (text[start + 1] | 0x20) == 'x');
    const auto floating = getter_number<double>([&] { return parser.get_value_double(query); });
    const auto expected = library_number<double>(text, [](const std::string& t) { return std::stod(t); });
    require(floating == (not_decimal ? std::nullopt : expected), "get_value_double reads a text unlike std::stod");
}

void check_query(const jsonpointer_parser& parser, const std::string& query, sub_documents& kept) {
    call_getters(parser, query);
    attempt_query([&] { parser.get_string_object(query); });

    const nlohmann::json* found = nullptr;
    try {
        found = &parser.perform_query(query);
    } catch (const libparser::exceptions::empty_result&) {
        require(parser.get_object(query) == nullptr, "get_object found what perform_query did not");
        require(parser.get_string_array(query).empty(), "get_string_array found what perform_query did not");
        require(parser.get_array_of_objects(query).empty(), "get_array_of_objects found what perform_query did not");
        require(parser.get_value_string_or(query, "fallback") == "fallback", "no fallback for an empty result");
        return;
    } catch (const libjsonparser::exceptions::query_error&) {
        return;
    }
    require(!libjsonparser::is_empty_value(*found), "perform_query gave an empty value");
    const auto& single = found->is_array() && found->size() == 1 ? found->front() : *found;
    if (single.is_string()) {
        check_text_numbers(parser, query, single.get<std::string>());
    }
    if (found->is_object()) {
        auto object = parser.get_object(query);
        require(object != nullptr, "get_object found nothing at an object");
        require(object->str() == libjsonparser::compact_json(*found), "a sub-document shows another node");
        kept.push_back(std::move(object));
    }
    attempt_query([&] {
        for (auto& element : parser.get_array_of_objects(query)) {
            kept.push_back(std::move(element));
        }
    });
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvolin::monitoring_modules;
    using namespace tarvolin::monitoring_modules::fuzzing;
    const auto input = read_queries_and_body(input_text(data, size));
    auto parser = parse_body<libjsonparser::jsonpointer_parser>(input.body);
    if (!parser) {
        return 0;
    }
    sub_documents kept;
    for (const auto& query : input.queries) {
        check_query(*parser, query, kept);
    }
    const std::string whole = parser->str();
    parser.reset();
    // Sub-documents share the document: they must stay readable without their parser.
    for (const auto& sub : kept) {
        require(whole.find(sub->str()) != std::string::npos, "a sub-document is not part of its document");
        call_getters(*sub, input.queries.empty() ? "" : input.queries.front());
    }
    return 0;
}
