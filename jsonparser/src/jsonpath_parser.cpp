#include "value_conversions.hpp"

#include <libjsonparser/custom_json_functions.hpp>
#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/json_document.hpp>
#include <libjsonparser/json_value.hpp>
#include <libjsonparser/jsonpath_parser.hpp>
#include <libparser/exceptions.hpp>

namespace tarvolin::monitoring_modules::libjsonparser {

namespace {

constexpr const char* not_implemented = "NOT YET IMPLEMENTED";

}  // namespace

jsonpath_parser::jsonpath_parser(const std::string& json_text) : jsonpath_parser(read_json_document(json_text)) {}

jsonpath_parser::jsonpath_parser(parsed_document&& parsed) : document(std::move(parsed.value)), size(parsed.size) {}

jsonpath_parser::~jsonpath_parser() = default;

nlohmann::json jsonpath_parser::perform_query(const std::string& query) const {
    if (query.empty()) {
        // Refused before compilation, so an empty query counts as finding nothing and not as a
        // malformed query; get_string_array turns it into an empty list.
        throw libparser::exceptions::empty_result("");
    }
    nlohmann::json matches;
    try {
        const custom_json_functions<nlohmann::json> functions;
        matches = jsonpath::compile(query, functions).evaluate(document);
    } catch (const std::exception& error) {
        // Whatever compile or evaluate throws leaves as query_error. The check for no matches
        // stands after the try block, so empty_result keeps its own type, which get_string_array
        // relies on.
        throw exceptions::query_error(error.what());
    }
    if (matches.empty()) {
        throw libparser::exceptions::empty_result(query);
    }
    return matches;
}

std::string jsonpath_parser::get_value_string(const std::string& query) const {
    return utils::get_single_string_value(perform_query(query));
}

int64_t jsonpath_parser::get_value_int64(const std::string& query) const {
    return utils::get_single_integer_value(perform_query(query));
}

double jsonpath_parser::get_value_double(const std::string& query) const {
    return utils::get_single_floating_value(perform_query(query));
}

bool jsonpath_parser::get_value_bool(const std::string& query) const {
    return utils::get_single_bool_value(perform_query(query));
}

std::vector<std::string> jsonpath_parser::get_string_array(const std::string& query) const {
    try {
        // Each element of the result becomes one text. An element that is itself an array is not
        // flattened: [1,"x"] comes out as one text of compact JSON.
        return utils::return_array_values(perform_query(query));
    } catch (const libparser::exceptions::empty_result&) {
        // Only the lack of matches becomes an empty list; a query_error still reaches the caller.
        return {};
    }
}

std::map<std::string, std::string> jsonpath_parser::get_string_object(const std::string&) const {
    throw exceptions::exception(not_implemented);
}

std::vector<std::unique_ptr<libparser::parser_interface>> jsonpath_parser::get_array_of_objects(
    const std::string&) const {
    throw exceptions::exception(not_implemented);
}

std::unique_ptr<libparser::parser_interface> jsonpath_parser::get_object(const std::string&) const {
    throw exceptions::exception(not_implemented);
}

std::string jsonpath_parser::str() const { return compact_json(document); }

std::size_t jsonpath_parser::parsed_size() const { return size; }

}  // namespace tarvolin::monitoring_modules::libjsonparser
