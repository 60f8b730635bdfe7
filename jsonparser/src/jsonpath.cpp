/*
 * Turns a path or function-call text into a tree of nodes and runs that tree against a JSON
 * document. The compiler reads the text with a single cursor and throws at the first error, so a
 * tree exists only for text that was accepted in full. During evaluation a path narrows a list of
 * pointers into the document, selector by selector, while a call computes its arguments first and
 * then runs the function body stored in its node. Errors of both stages surface as jsonpath_error.
 */
#include "jsonpath.hpp"

#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/json_document.hpp>

#include <charconv>
#include <cstdint>

namespace tarvolin::monitoring_modules::libjsonparser::jsonpath {

namespace {

class jsonpath_category_impl final : public std::error_category {
public:
    const char* name() const noexcept override { return "jsonpath"; }

    // An error_code can carry any integer, so a code outside the enumeration leaves the switch and
    // gets the general text at the end.
    std::string message(int code) const override {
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
            return "Expected index, quoted name or '*'";
        case jsonpath_errc::expected_right_bracket:
            return "Expected ]";
        case jsonpath_errc::expected_comma_or_right_parenthesis:
            return "Expected , or )";
        case jsonpath_errc::invalid_index:
            return "Invalid array index";
        case jsonpath_errc::invalid_literal:
            return "Invalid literal";
        case jsonpath_errc::nesting_too_deep:
            return "Function calls nested too deep";
        case jsonpath_errc::unknown_function:
            return "Unknown function";
        case jsonpath_errc::invalid_arity:
            return "Invalid arity";
        case jsonpath_errc::invalid_type:
            return "Invalid type";
        }
        return "Unknown jsonpath error";
    }
};

// Bounds calls open inside one another, not calls in total, because argument_value() and call()
// recurse once per level.
constexpr int max_call_depth = 64;

// One step of a path. Only the field that matches what is read: name for a member, index for an
// array element, neither for a wildcard.
struct selector {
    enum class kind { name, index, wildcard };
    kind what;
    std::string name;
    std::int64_t index = 0;
};

}  // namespace

// The fields in use depend on what: a path fills selectors, a call fills body and arguments, a
// literal fills literal. The position is an offset in the expression text, which call() reports
// when a function fails.
class expression_node {
public:
    enum class kind { path, call, literal };

    kind what = kind::literal;
    std::size_t position = 0;
    std::vector<selector> selectors;
    // A copy of the registered function, so evaluation does not need the registry used for
    // compiling.
    custom_functions<nlohmann::json>::function_type body;
    std::vector<expression_node> arguments;
    nlohmann::json literal;
};

namespace {

// Appends pointers into value instead of copies, so they hold only while the document lives
// unchanged. A step that does not fit the value, such as a name on an array or an index past the
// end, appends nothing and is no error.
void select_children(const nlohmann::json& value, const selector& step,
                     std::vector<const nlohmann::json*>& out) {
    switch (step.what) {
    case selector::kind::name:
        if (value.is_object()) {
            if (const auto member = value.find(step.name); member != value.end()) {
                out.push_back(&*member);
            }
        }
        break;
    case selector::kind::index:
        if (value.is_array()) {
            const auto size = static_cast<std::int64_t>(value.size());
            // Negative indexes count from the end: in an array of 3, -1 becomes 2, while -4
            // becomes -1 and is dropped by the range check below.
            const std::int64_t index = step.index < 0 ? size + step.index : step.index;
            if (index >= 0 && index < size) {
                out.push_back(&value[static_cast<std::size_t>(index)]);
            }
        }
        break;
    case selector::kind::wildcard:
        if (value.is_array() || value.is_object()) {
            for (const auto& child : value) {
                out.push_back(&child);
            }
        }
        break;
    }
}

// Applies each selector to every value the one before it left. For $.a[*] on {"a":[1,2]} the list
// goes from the document to the array and then to 1 and 2. With no selectors the document itself
// is the one match; once the list is empty, later steps leave it empty.
std::vector<const nlohmann::json*> select(const nlohmann::json& document,
                                          const std::vector<selector>& selectors) {
    std::vector<const nlohmann::json*> current{&document};
    for (const auto& step : selectors) {
        std::vector<const nlohmann::json*> next;
        for (const auto* value : current) {
            select_children(*value, step, next);
        }
        current = std::move(next);
    }
    return current;
}

nlohmann::json to_array(const std::vector<const nlohmann::json*>& values) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto* value : values) {
        array.push_back(*value);
    }
    return array;
}

// Declared ahead because argument_value() and call() call each other for nested calls.
nlohmann::json call(const expression_node& node, const nlohmann::json& document);

// A path argument that matches one value stands for that value, otherwise for the array of
// its matches.
nlohmann::json argument_value(const expression_node& node, const nlohmann::json& document) {
    switch (node.what) {
    case expression_node::kind::path: {
        const auto matches = select(document, node.selectors);
        // With no match the function receives an empty array, not null.
        return matches.size() == 1 ? *matches.front() : to_array(matches);
    }
    case expression_node::kind::call:
        return call(node, document);
    case expression_node::kind::literal:
        break;
    }
    return node.literal;
}

// Evaluates the arguments from left to right, inner calls included, before the body runs. If the
// body sets error, its result is dropped and the exception carries the position of this call, so
// with nested calls the one that failed is named.
nlohmann::json call(const expression_node& node, const nlohmann::json& document) {
    std::vector<nlohmann::json> arguments;
    arguments.reserve(node.arguments.size());
    for (const auto& argument : node.arguments) {
        arguments.push_back(argument_value(argument, document));
    }
    std::error_code error;
    nlohmann::json result = node.body(arguments, error);
    if (error) {
        throw jsonpath_error(error, node.position);
    }
    return result;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A bare name after a dot runs until a blank or one of the listed characters, so $.a-b reads the
// single name a-b, while a name with a dot in it needs the quoted form in brackets.
bool is_name_char(char c) {
    return !is_space(c) && std::string_view(".[]()',\"*").find(c) == std::string_view::npos;
}

bool is_function_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A recursive descent parser with at as its cursor; a parsing method leaves at just past what it
// read. Because peek() gives '\0' at the end, characters can be tested without a separate bounds
// check.
class compiler {
public:
    compiler(const std::string& text, const custom_functions<nlohmann::json>& functions)
        : text(text), functions(functions) {}

    // Blanks may surround the expression, but anything else left after it is a syntax_error: $.a)
    // fails at offset 3.
    expression_node compile() {
        skip_space();
        expression_node node;
        if (peek() == '$') {
            node = path();
        } else if (is_function_name_char(peek())) {
            node = function_call(function_name());
        } else {
            fail(at_end() ? jsonpath_errc::unexpected_end : jsonpath_errc::expected_root_or_function);
        }
        skip_space();
        if (!at_end()) {
            fail(jsonpath_errc::syntax_error);
        }
        return node;
    }

private:
    // Called with at on the '$'. A character that starts no selector ends the path instead of
    // failing, because inside a call a ',' or ')' may follow; the caller judges what comes next.
    expression_node path() {
        expression_node node;
        node.what = expression_node::kind::path;
        node.position = at;
        ++at;  // '$'
        while (!at_end()) {
            if (peek() == '.') {
                ++at;
                node.selectors.push_back(dot_selector());
            } else if (peek() == '[') {
                ++at;
                node.selectors.push_back(bracket_selector());
            } else {
                break;
            }
        }
        return node;
    }

    selector dot_selector() {
        if (peek() == '*') {
            ++at;
            return {selector::kind::wildcard, {}, 0};
        }
        const std::size_t start = at;
        while (!at_end() && is_name_char(peek())) {
            ++at;
        }
        // Nothing was read, as in $..a, where the character after the first dot cannot be part of
        // a name.
        if (at == start) {
            fail(at_end() ? jsonpath_errc::unexpected_end : jsonpath_errc::expected_identifier);
        }
        return {selector::kind::name, text.substr(start, at - start), 0};
    }

    selector bracket_selector() {
        skip_space();
        selector step{selector::kind::wildcard, {}, 0};
        if (peek() == '*') {
            ++at;
        } else if (peek() == '\'' || peek() == '"') {
            step = {selector::kind::name, quoted_text(), 0};
        } else if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
            step = {selector::kind::index, {}, index()};
        } else {
            fail(at_end() ? jsonpath_errc::unexpected_end : jsonpath_errc::expected_selector);
        }
        skip_space();
        if (peek() != ']') {
            fail(at_end() ? jsonpath_errc::unexpected_end : jsonpath_errc::expected_right_bracket);
        }
        ++at;
        return step;
    }

    std::int64_t index() {
        const std::size_t start = at;
        std::int64_t value = 0;
        // Reads an optional minus and digits and stops at the first other character, which
        // bracket_selector() then checks. A lone '-' or a value beyond 64 bits gives an error.
        const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
        if (error != std::errc{}) {
            fail(jsonpath_errc::invalid_index, start);
        }
        at = static_cast<std::size_t>(end - text.data());
        return value;
    }

    // Called with at on the opening quote. The listed letters after a backslash become control
    // characters; another escaped character stands for itself, which is how the enclosing quote or
    // a backslash gets into the text.
    std::string quoted_text() {
        const char quote = text[at++];
        std::string value;
        while (!at_end() && peek() != quote) {
            char c = text[at++];
            if (c == '\\') {
                if (at_end()) {
                    break;
                }
                c = text[at++];
                switch (c) {
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                default: break;
                }
            }
            value += c;
        }
        if (at_end()) {
            fail(jsonpath_errc::unexpected_end);
        }
        ++at;  // the closing quote
        return value;
    }

    std::string function_name() {
        const std::size_t start = at;
        while (!at_end() && is_function_name_char(peek())) {
            ++at;
        }
        return text.substr(start, at - start);
    }

    expression_node function_call(const std::string& name) {
        expression_node node;
        node.what = expression_node::kind::call;
        // Needs at to stand directly after the name, before any blanks.
        node.position = at - name.size();
        skip_space();
        if (peek() != '(') {
            fail(at_end() ? jsonpath_errc::unexpected_end : jsonpath_errc::syntax_error);
        }
        ++at;
        const auto* function = functions.find(name);
        if (function == nullptr) {
            fail(jsonpath_errc::unknown_function, node.position);
        }
        // Lowered again once the call is closed, so f(a(), b()) reaches 2 and not 3.
        if (++depth > max_call_depth) {
            fail(jsonpath_errc::nesting_too_deep, node.position);
        }
        skip_space();
        if (peek() != ')') {
            while (true) {
                node.arguments.push_back(argument());
                skip_space();
                if (peek() == ',') {
                    ++at;
                    continue;
                }
                if (peek() == ')') {
                    break;
                }
                fail(at_end() ? jsonpath_errc::unexpected_end
                              : jsonpath_errc::expected_comma_or_right_parenthesis);
            }
        }
        ++at;  // ')'
        --depth;
        if (node.arguments.size() != function->arity) {
            fail(jsonpath_errc::invalid_arity, node.position);
        }
        node.body = function->body;
        return node;
    }

    expression_node argument() {
        skip_space();
        if (peek() == '$') {
            return path();
        }
        expression_node node;
        node.position = at;
        if (peek() == '\'' || peek() == '"') {
            node.literal = quoted_text();
            return node;
        }
        const std::string name = function_name();
        const std::size_t after_name = at;
        skip_space();
        if (!name.empty() && peek() == '(') {
            // The cursor returns to the end of the name because function_call() works out the
            // start of the name from it.
            at = after_name;
            return function_call(name);
        }
        // A JSON literal: a number, true, false or null.
        at = node.position;
        while (!at_end() && !is_space(peek()) && peek() != ',' && peek() != ')') {
            ++at;
        }
        try {
            node.literal = parse_json_document(text.substr(node.position, at - node.position));
        } catch (const exceptions::parse_error&) {
            fail(jsonpath_errc::invalid_literal, node.position);
        }
        // A text like {} parses as JSON, but only scalars are accepted as literals.
        if (node.literal.is_structured()) {
            fail(jsonpath_errc::invalid_literal, node.position);
        }
        return node;
    }

    char peek() const { return at_end() ? '\0' : text[at]; }
    bool at_end() const { return at >= text.size(); }

    void skip_space() {
        while (!at_end() && is_space(peek())) {
            ++at;
        }
    }

    [[noreturn]] void fail(jsonpath_errc code) const { fail(code, at); }
    [[noreturn]] void fail(jsonpath_errc code, std::size_t position) const {
        throw jsonpath_error(make_error_code(code), position);
    }

    // Both are held by reference and must outlive the compiler, which compile() below creates and
    // uses within one expression.
    const std::string& text;
    const custom_functions<nlohmann::json>& functions;
    std::size_t at = 0;
    int depth = 0;
};

}  // namespace

const std::error_category& jsonpath_category() noexcept {
    // A single static object, because error categories are compared by address.
    static const jsonpath_category_impl category;
    return category;
}

std::error_code make_error_code(jsonpath_errc code) noexcept {
    return {static_cast<int>(code), jsonpath_category()};
}

jsonpath_error::jsonpath_error(std::error_code code, std::size_t position)
    : std::runtime_error(code.message() + " at position " + std::to_string(position)),
      error_code(code) {}

expression::expression(std::shared_ptr<const expression_node> root) : root(std::move(root)) {}

nlohmann::json expression::evaluate(const nlohmann::json& document) const {
    // A path at the root gives an array even for a single match, unlike the same path as an
    // argument: $.a on {"a":1} evaluates to [1].
    if (root->what == expression_node::kind::path) {
        return to_array(select(document, root->selectors));
    }
    nlohmann::json result = nlohmann::json::array();
    result.push_back(argument_value(*root, document));
    return result;
}

expression compile(const std::string& text, const custom_functions<nlohmann::json>& functions) {
    // The tree is const and shared, so copies of an expression use the same one.
    return expression(std::make_shared<const expression_node>(compiler(text, functions).compile()));
}

}  // namespace tarvolin::monitoring_modules::libjsonparser::jsonpath
