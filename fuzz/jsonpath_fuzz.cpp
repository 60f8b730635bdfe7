// The JSONPath parser: a body read as a document, then every getter with each expression.
// Input: the expressions on the first line, separated by TAB, then the body. Invariant: a
// query that does not fail gives a non-empty array of matches.
#include "parser_getters.hpp"

#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/jsonpath_parser.hpp>
#include <libparser/exceptions.hpp>

#include <memory>

namespace tarvolin::monitoring_modules::fuzzing {
namespace {

void check_query(const libjsonparser::jsonpath_parser& parser, const std::string& query) {
    attempt_query([&] {
        const auto matches = parser.perform_query(query);
        require(matches.is_array() && !matches.empty(), "perform_query gave no array of matches");
    });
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
