// The JSONPath parser: a body read as a document, then every getter with each expression.
// Input: the expressions on the first line, separated by TAB, then the body. Invariants: a
// query that does not fail gives a non-empty array of matches; whether a query is refused as
// malformed or ill-typed does not depend on the document: one that compiles on its own fails
// on a document only where a function fails ("eval" of a text, a pattern from the document
// beyond the engine's limits) or the evaluation meets its step limit.
#include "parser_getters.hpp"

#include <libjsonparser/custom_json_functions.hpp>
#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/jsonpath.hpp>
#include <libjsonparser/jsonpath_parser.hpp>
#include <libparser/exceptions.hpp>

#include <memory>
#include <optional>
#include <string_view>

namespace tarvolin::monitoring_modules::fuzzing {
namespace {

// The refusal of the query without any document, or nothing when it compiles.
std::optional<std::string> compile_error(const std::string& query) {
    try {
        const libjsonparser::custom_json_functions<nlohmann::json> functions;
        libjsonparser::jsonpath::compile(query, functions);
        return std::nullopt;
    } catch (const libjsonparser::jsonpath::jsonpath_error& error) {
        return error.what();
    }
}

// The parser's error text ends with the evaluator's message.
bool is_step_limit(std::string_view text) { return text.ends_with(" Query evaluation exceeds its step limit"); }
bool is_evaluation_failure(std::string_view text) {
    return text.find(" Invalid type at position ") != std::string_view::npos ||
           text.find(" Regular expression beyond the engine's limits (") != std::string_view::npos ||
           is_step_limit(text);
}

void check_query(const libjsonparser::jsonpath_parser& parser, const std::string& query) {
    const auto refusal = query.empty() ? std::nullopt : compile_error(query);
    try {
        const auto matches = parser.perform_query(query);
        require(!refusal, "a query refused on its own was answered");
        require(matches.is_array() && !matches.empty(), "perform_query gave no array of matches");
    } catch (const libjsonparser::exceptions::query_error& error) {
        const std::string_view text = error.what();
        require(refusal ? text.ends_with(" " + *refusal) : is_evaluation_failure(text),
                "a query failed otherwise than on its own");
        // Each getter would spend the whole step limit again, only to fail the same way.
        if (!refusal && is_step_limit(text)) {
            return;
        }
    } catch (const libparser::exceptions::empty_result&) {
        require(!refusal, "a query refused on its own found nothing");
    }
    call_getters(parser, query);
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvolin::monitoring_modules;
    using namespace tarvolin::monitoring_modules::fuzzing;
    const auto input = read_queries_and_body(input_text(data, size));
    auto parser = parse_body<libjsonparser::jsonpath_parser>(input.body);
    if (!parser) {
        return 0;
    }
    for (const auto& query : input.queries) {
        check_query(*parser, query);
    }
    parser->str();
    return 0;
}
