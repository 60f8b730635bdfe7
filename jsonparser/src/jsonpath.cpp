/*
 * Gives JSONPath failures their error category, messages and exception type, and builds the
 * compiled expression from its syntax tree. A jsonpath_errc becomes a std::error_code through
 * make_error_code, which ties the number to the category. The jsonpath_error constructors then ask
 * that code for its message, add the position and detail if given, and keep the code so that a
 * handler can test it instead of parsing the text.
 */
#include <libjsonparser/jsonpath.hpp>

namespace tarvolin::monitoring_modules::libjsonparser::jsonpath {

namespace {

class jsonpath_category_impl final : public std::error_category {
public:
    const char* name() const noexcept override { return "jsonpath"; }

    std::string message(int code) const override {
        // The switch has no default, which lets a compiler warn when an enumerator lacks a
        // message. A number that matches no enumerator is still valid input, since an error_code
        // can carry any int, and falls through to the text after the switch.
        switch (static_cast<jsonpath_errc>(code)) {
        case jsonpath_errc::syntax_error:
            return "Syntax error";
        case jsonpath_errc::unexpected_end:
            return "Unexpected end of jsonpath input";
        case jsonpath_errc::expected_root_or_function:
            return "Expected '$' or function expression";
        case jsonpath_errc::expected_identifier:
            return "Expected identifier";
        case jsonpath_errc::expected_selector:
            return "Expected name, wildcard, index, slice or filter selector";
        case jsonpath_errc::expected_comma_or_right_bracket:
            return "Expected , or ]";
        case jsonpath_errc::expected_comma_or_right_parenthesis:
            return "Expected , or )";
        case jsonpath_errc::expected_right_parenthesis:
            return "Expected )";
        case jsonpath_errc::expected_operand:
            return "Expected literal, query or function expression";
        case jsonpath_errc::expected_logical_expression:
            return "Expected logical expression";
        case jsonpath_errc::invalid_integer:
            return "Invalid integer";
        case jsonpath_errc::integer_out_of_range:
            return "Integer outside the range of exact values";
        case jsonpath_errc::invalid_literal:
            return "Invalid literal";
        case jsonpath_errc::number_out_of_range:
            return "Number out of range";
        case jsonpath_errc::invalid_string_character:
            return "Control character in string literal";
        case jsonpath_errc::invalid_escape:
            return "Invalid escape sequence";
        case jsonpath_errc::invalid_utf8:
            return "Invalid UTF-8";
        case jsonpath_errc::current_node_outside_filter:
            return "'@' outside a filter";
        case jsonpath_errc::non_singular_query:
            return "Expected singular query";
        case jsonpath_errc::nesting_too_deep:
            return "Expression nested too deep";
        case jsonpath_errc::unknown_function:
            return "Unknown function";
        case jsonpath_errc::invalid_arity:
            return "Invalid arity";
        case jsonpath_errc::invalid_argument_type:
            return "Function argument of the wrong type";
        case jsonpath_errc::invalid_result_type:
            return "Function result of the wrong type";
        case jsonpath_errc::invalid_type:
            return "Invalid type";
        case jsonpath_errc::evaluation_limit:
            return "Query evaluation exceeds its step limit";
        case jsonpath_errc::pattern_beyond_limits:
            return "Regular expression beyond the engine's limits";
        }
        return "Unknown jsonpath error";
    }
};

}  // namespace

const std::error_category& jsonpath_category() noexcept {
    // Error categories compare by address, so all codes must refer to this one object; a second
    // instance would make equal codes compare unequal. The local static is built on first use,
    // which also makes it usable while other statics are being initialised.
    static const jsonpath_category_impl category;
    return category;
}

// Found by argument-dependent lookup when a jsonpath_errc converts to std::error_code, so it has
// to stay in the enum's namespace.
std::error_code make_error_code(jsonpath_errc code) noexcept {
    return {static_cast<int>(code), jsonpath_category()};
}

jsonpath_error::jsonpath_error(std::error_code code) : std::runtime_error(code.message()), error_code(code) {}

// A syntax_error at 3 reads "Syntax error at position 3".
jsonpath_error::jsonpath_error(std::error_code code, std::size_t position)
    : std::runtime_error(code.message() + " at position " + std::to_string(position)),
      error_code(code) {}

// The detail goes between message and position: an unknown_function with detail "f" at 2 reads
// "Unknown function (f) at position 2".
jsonpath_error::jsonpath_error(std::error_code code, std::size_t position, const std::string& detail)
    : std::runtime_error(code.message() + " (" + detail + ") at position " + std::to_string(position)),
      error_code(code) {}

// Inside the initialiser, std::move(root) names the parameter, not the member. The expression
// shares ownership of the tree, which therefore lives at least as long as the expression, and
// can't modify it through this pointer.
expression::expression(std::shared_ptr<const syntax::expr> root) : root(std::move(root)) {}

}  // namespace tarvolin::monitoring_modules::libjsonparser::jsonpath
