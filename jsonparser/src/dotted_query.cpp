/*
 * Walks a JSON document along a dot-separated path and hands back the value inside it, without
 * copying. A tokenizer cuts one name at a time, and the walk uses it as an index or a member name
 * depending on the container reached so far. The pointer form reports an absent or empty result as
 * null, and the reference form is built on it and turns that null into an exception.
 */
#include "dotted_query.hpp"

#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/json_value.hpp>
#include <libparser/exceptions.hpp>

#include <charconv>
#include <string_view>

namespace tarvolin::monitoring_modules::libjsonparser {

namespace {

// Reads the token that starts at `at` into `token` and returns where the next one starts
// (past the separating dot), or npos after the last token.
std::size_t next_token(const std::string& query, std::size_t at, std::string& token) {
    // The query a\.b.c gives "a.b" and then "c". A trailing dot returns query.size(), not npos, so
    // "a." still yields a last, empty token.
    token.clear();
    while (at < query.size()) {
        const char c = query[at];
        if (c == '\\' && at + 1 < query.size() && query[at + 1] == '.') {
            token += '.';
            at += 2;
        } else if (c == '.') {
            return at + 1;
        } else {
            token += c;
            ++at;
        }
    }
    return std::string::npos;
}

const nlohmann::json& array_element(const nlohmann::json& array, const std::string& token) {
    // In a JSON Pointer "-" names the element after the last one, which cannot be read.
    if (token == "-") {
        throw exceptions::query_error("Index exceeds array size");
    }
    std::size_t index = 0;
    const char* const end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, index);
    const bool leading_zero = token.size() > 1 && token[0] == '0';
    // from_chars stops at the first non-digit, so "1x" is caught by stop != end; a number too big
    // for size_t sets error, and "01" is refused while "0" passes.
    if (token.empty() || error != std::errc{} || stop != end || leading_zero) {
        throw exceptions::query_error("Invalid array index");
    }
    if (index >= array.size()) {
        throw exceptions::query_error("Index exceeds array size");
    }
    return array[index];
}

}  // namespace

const nlohmann::json* find_dotted_query(const nlohmann::json& document, const std::string& query) {
    const nlohmann::json* current = &document;
    if (!query.empty()) {
        std::string token;
        std::size_t at = 0;
        do {
            at = next_token(query, at, token);
            if (current->is_array()) {
                current = &array_element(*current, token);
            } else if (current->is_object()) {
                const auto member = current->find(token);
                if (member == current->end()) {
                    return nullptr;
                }
                current = &*member;
            } else {
                throw exceptions::query_error("Expected object or array");
            }
        } while (at != std::string::npos);
    }
    // Emptiness is tested on the final value only; an empty object on the way simply fails the
    // member lookup.
    return is_empty_value(*current) ? nullptr : current;
}

const nlohmann::json& resolve_dotted_query(const nlohmann::json& document, const std::string& query) {
    const nlohmann::json* value = find_dotted_query(document, query);
    if (value == nullptr) {
        throw libparser::exceptions::empty_result(query);
    }
    return *value;
}

}  // namespace tarvolin::monitoring_modules::libjsonparser
