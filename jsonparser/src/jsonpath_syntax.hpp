#pragma once

#include "iregexp.hpp"

#include <libjsonparser/jsonpath.hpp>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The tree a query compiles to. The compiler has checked it completely: every query in a
// comparison or ValueType argument is singular, every function has its arity and each argument
// its declared type, so the evaluator needs no checks of its own. A chain of "&&" or "||" is one
// node with all its operands, so that no walk of the tree, its destructor included, goes deeper
// than the nesting limit allows, however long the chain.
namespace tarvolin::monitoring_modules::libjsonparser::jsonpath::syntax {

using expr_ptr = std::unique_ptr<const expr>;

struct selector {
    enum class kind { name, wildcard, index, slice, filter };

    kind what = kind::wildcard;
    std::string name;
    std::int64_t index = 0;
    std::optional<std::int64_t> start;
    std::optional<std::int64_t> end;
    std::int64_t step = 1;
    expr_ptr filter;
};

struct segment {
    bool descendant = false;
    std::vector<selector> selectors;
};

struct query {
    bool absolute = true;
    // Singular by its syntax: only name and index selectors, one per bracket.
    bool singular = true;
    std::vector<segment> segments;
};

enum class standard_function { length, count, match, search, value };

struct function_call {
    std::string name;
    std::optional<standard_function> standard;
    custom_functions<nlohmann::json>::function_type custom;
    std::vector<declared_type> parameters;
    declared_type result = declared_type::value_type;
    // match and search with a literal pattern: compiled once, null when it is no I-Regexp.
    bool literal_pattern = false;
    std::shared_ptr<const iregexp::pattern> pattern;
};

enum class comparison_op { equal, not_equal, less, less_equal, greater, greater_equal };

struct expr {
    enum class kind {
        literal,
        query,        // a filter query as a value (singular) or as a nodelist argument
        function,
        existence,    // operands[0] is a query: true when it selects a node
        negation,     // operands[0]
        conjunction,  // operands[0] && operands[1] && ..., left to right
        disjunction,  // operands[0] || operands[1] || ..., left to right
        comparison,   // operands[0] op operands[1]
    };

    kind what = kind::literal;
    std::size_t position = 0;
    nlohmann::json literal;
    query path;
    function_call call;
    comparison_op op = comparison_op::equal;
    // The operands, or the arguments of a function call.
    std::vector<expr_ptr> operands;
};

}  // namespace tarvolin::monitoring_modules::libjsonparser::jsonpath::syntax
