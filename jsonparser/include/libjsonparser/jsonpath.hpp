#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

// JSONPath queries: root and current-node identifiers; name, wildcard, index, slice and filter
// selectors in child and descendant segments; filter expressions with existence tests,
// comparisons, "&&", "||", "!" and parentheses; the functions length, count, match, search and
// value, and functions registered by the caller. A query is checked completely when it is
// compiled, so that evaluating it never finds it malformed or ill-typed.
//
// Beyond the standard language, a whole expression may also be one function call whose
// arguments are literals, "$" queries or further calls: "eval($.On)".
namespace tarvolin::monitoring_modules::libjsonparser::jsonpath {

enum class jsonpath_errc {
    syntax_error = 1,
    unexpected_end,
    expected_root_or_function,
    expected_identifier,
    expected_selector,
    expected_comma_or_right_bracket,
    expected_comma_or_right_parenthesis,
    expected_right_parenthesis,
    expected_operand,
    expected_logical_expression,
    invalid_integer,
    integer_out_of_range,
    invalid_literal,
    number_out_of_range,
    invalid_string_character,
    invalid_escape,
    invalid_utf8,
    current_node_outside_filter,
    non_singular_query,
    nesting_too_deep,
    unknown_function,
    invalid_arity,
    invalid_argument_type,
    invalid_result_type,
    invalid_type,
    evaluation_limit,
    pattern_beyond_limits,
};

const std::error_category& jsonpath_category() noexcept;
std::error_code make_error_code(jsonpath_errc code) noexcept;

// what(): the code's message, the detail in parentheses where there is one, and, where it has
// one, the position in the expression.
class jsonpath_error : public std::runtime_error {
public:
    explicit jsonpath_error(std::error_code code);
    jsonpath_error(std::error_code code, std::size_t position);
    jsonpath_error(std::error_code code, std::size_t position, const std::string& detail);

    const std::error_code& code() const noexcept { return error_code; }

private:
    std::error_code error_code;
};

// The declared type of a function's parameter or result. A ValueType argument is a JSON value
// or Nothing (the absence of a value), which functions see as a discarded value
// (nlohmann::json::value_t::discarded); a LogicalType argument is a boolean; a NodesType
// argument is an array of the values of the nodes.
enum class declared_type { value_type, logical_type, nodes_type };

// Functions callable from an expression, beside the standard ones. Results are ValueType (a
// discarded value for Nothing) or LogicalType (a boolean). A function reports failure through
// ec (e.g. jsonpath_errc::invalid_type); evaluation then stops with that error.
template <class Json>
class custom_functions {
public:
    using function_type = std::function<Json(std::span<const Json> arguments, std::error_code& ec)>;

    struct function {
        std::string name;
        std::vector<declared_type> parameters;
        declared_type result;
        function_type body;
    };

    // Raises std::invalid_argument for a NodesType result, which no expression could use.
    void register_function(std::string name, std::vector<declared_type> parameters,
                           declared_type result, function_type body) {
        if (result == declared_type::nodes_type) {
            throw std::invalid_argument("a function result cannot be NodesType");
        }
        functions.push_back({std::move(name), std::move(parameters), result, std::move(body)});
    }

    const function* find(std::string_view name) const {
        for (const auto& candidate : functions) {
            if (candidate.name == name) {
                return &candidate;
            }
        }
        return nullptr;
    }

private:
    std::vector<function> functions;
};

namespace syntax {
struct expr;
}  // namespace syntax

// The work an evaluation was charged, whether it ended or stopped, and the document's limits.
struct evaluation_work {
    std::size_t steps = 0;
    std::size_t step_limit = 0;
    std::size_t pattern_steps = 0;
    std::size_t pattern_step_limit = 0;
};

// A compiled expression.
class expression {
public:
    explicit expression(std::shared_ptr<const syntax::expr> root);

    // An array of the values of all matches: arrays in element order, objects in member-name
    // order, a node as often as it was selected. For a function call, an array holding its
    // result, or an empty array when the result is Nothing. Raises jsonpath_error when a
    // function fails, a pattern taken from the document is beyond the engine's limits
    // (pattern_beyond_limits), or the evaluation would exceed one of its limits
    // (evaluation_limit), so that a query whose results multiply, that copies or scans a large
    // text many times or runs a costly pattern on many texts stops early. Steps, 64 per node of
    // the document and per 16 bytes of its texts (at least 2^20), are the nodes visited,
    // selected, tested and copied, the operands of "&&" and "||", the comparisons, 16 bytes of
    // each text copied or counted, 256 compared, and the instructions of a pattern compiled from
    // the document. Pattern steps, 128 per byte of the document's texts (at least 2^20), pay for
    // match and search: the text's bytes and one more, times the pattern's positions. Each is
    // charged before the work. When work is given, it receives what the evaluation was charged.
    nlohmann::json evaluate(const nlohmann::json& document, evaluation_work* work = nullptr) const;

private:
    std::shared_ptr<const syntax::expr> root;
};

// Raises jsonpath_error for an expression that is not well-formed or not well-typed, or that
// holds a literal match or search pattern beyond the engine's limits, or literal patterns whose
// programs come to more than 2^20 instructions together (pattern_beyond_limits).
expression compile(const std::string& text, const custom_functions<nlohmann::json>& functions);

}  // namespace tarvolin::monitoring_modules::libjsonparser::jsonpath

template <>
struct std::is_error_code_enum<tarvolin::monitoring_modules::libjsonparser::jsonpath::jsonpath_errc>
    : std::true_type {};
