#pragma once

#include "fuzz_support.hpp"

#include <libjsonparser/exceptions.hpp>
#include <libparser/exceptions.hpp>
#include <libparser/parser_interface.hpp>

#include <memory>

// What the targets of the JSON parsers share: the getters every parser answers.
namespace tarvolin::monitoring_modules::fuzzing {

// A parser of the body, or null when the body is no JSON text.
template <class Parser>
std::unique_ptr<Parser> parse_body(const std::string& body) {
    try {
        return std::make_unique<Parser>(body);
    } catch (const libjsonparser::exceptions::parse_error&) {
        return nullptr;
    }
}

// A query that fails raises one of the parser errors.
template <class Call>
void attempt_query(Call&& call) {
    attempt<libparser::exceptions::exception>(call);
}

// Each scalar getter and get_string_array, with the query.
inline void call_getters(const libparser::parser_interface& parser, const std::string& query) {
    attempt_query([&] { parser.get_value_string(query); });
    attempt_query([&] { parser.get_value_int64(query); });
    attempt_query([&] { parser.get_value_double(query); });
    attempt_query([&] { parser.get_value_bool(query); });
    attempt_query([&] { parser.get_string_array(query); });
    attempt_query([&] { parser.get_value_string_or(query, "fallback"); });
}

}  // namespace tarvolin::monitoring_modules::fuzzing
