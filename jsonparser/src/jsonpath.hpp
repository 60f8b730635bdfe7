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

// A small JSONPath evaluator: "$", ".name", "['name']", "[index]" (negative from the end),
// ".*" and "[*]", and function calls "f(argument, ...)" whose arguments are paths, literals or
// calls. Filters, slices, unions and recursive descent are not supported.
namespace tarvolin::monitoring_modules::libjsonparser::jsonpath {

enum class jsonpath_errc {
    syntax_error = 1,
    unexpected_end,
    expected_root_or_function,
    expected_identifier,
    expected_selector,
    expected_right_bracket,
    expected_comma_or_right_parenthesis,
    invalid_index,
    invalid_literal,
    nesting_too_deep,
    unknown_function,
    invalid_arity,
    invalid_type,
};

const std::error_category& jsonpath_category() noexcept;
std::error_code make_error_code(jsonpath_errc code) noexcept;

// what(): the code's message and the position in the expression where it arose.
class jsonpath_error : public std::runtime_error {
public:
    jsonpath_error(std::error_code code, std::size_t position);

    const std::error_code& code() const noexcept { return error_code; }

private:
    std::error_code error_code;
};

// Functions callable from an expression. A function reports failure through ec (e.g.
// jsonpath_errc::invalid_type); evaluation then stops with that error.
template <class Json>
class custom_functions {
public:
    using function_type = std::function<Json(std::span<const Json> arguments, std::error_code& ec)>;

    struct function {
        std::string name;
        std::size_t arity;
        function_type body;
    };

    void register_function(std::string name, std::size_t arity, function_type body) {
        functions.push_back({std::move(name), arity, std::move(body)});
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

class expression_node;

// A compiled expression.
class expression {
public:
    explicit expression(std::shared_ptr<const expression_node> root);

    // An array of the values of all matches, in document order (object members in name order);
    // for a function call, an array holding its result. Raises jsonpath_error.
    nlohmann::json evaluate(const nlohmann::json& document) const;

private:
    std::shared_ptr<const expression_node> root;
};

// Raises jsonpath_error for a malformed expression or an unknown function.
expression compile(const std::string& text, const custom_functions<nlohmann::json>& functions);

}  // namespace tarvolin::monitoring_modules::libjsonparser::jsonpath

template <>
struct std::is_error_code_enum<tarvolin::monitoring_modules::libjsonparser::jsonpath::jsonpath_errc>
    : std::true_type {};
