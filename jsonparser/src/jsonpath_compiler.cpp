/*
 * Turns the text of a query into a tree of expr nodes by recursive descent, roughly one method per
 * grammar rule, and checks types as it goes. The methods share one cursor, at: a rule starts with
 * it on its first character and leaves it just past its last, and optional parts put it back when
 * they do not apply. Expression methods return operands unjudged; the caller passes them through
 * logical(), comparable() or argument(), depending on what the place allows. The first fault
 * throws a jsonpath_error with a byte offset, so no partial tree is returned. String patterns
 * written in the query are compiled here too.
 */
#include "jsonpath_syntax.hpp"
#include "utf8.hpp"

#include <libjsonparser/json_value.hpp>
#include <libjsonparser/jsonpath.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

namespace tarvolin::monitoring_modules::libjsonparser::jsonpath {

namespace {

using syntax::expr;
using syntax::expr_ptr;

// Filters, parentheses and function calls nested deeper are refused: the compiler and the
// evaluator recurse once per level.
constexpr int max_nesting = 256;
// The instructions of a query's literal patterns together, each counted as at least the minimum:
// well under a second of compiling.
constexpr std::size_t max_literal_program = std::size_t{1} << 20;
// With the limit above, at most 4096 string patterns fit in one query, however small each one is
// (2^20 / 256).
constexpr std::size_t min_pattern_program = 256;
// Indexes and slice bounds stay within the integers a double holds exactly.
constexpr std::uint64_t max_exact_integer = (std::uint64_t{1} << 53) - 1;

// The name is a view, so it must refer to text that outlives the table, as the string literals
// below do.
struct standard_signature {
    std::string_view name;
    syntax::standard_function which;
    std::vector<declared_type> parameters;
    declared_type result;
};

// Built on the first call and shared by later ones; C++ makes the initialization of a local static
// thread-safe.
const std::vector<standard_signature>& standard_signatures() {
    using enum declared_type;
    using syntax::standard_function;
    static const std::vector<standard_signature> signatures{
        {"length", standard_function::length, {value_type}, value_type},
        {"count", standard_function::count, {nodes_type}, value_type},
        {"match", standard_function::match, {value_type, value_type}, logical_type},
        {"search", standard_function::search, {value_type, value_type}, logical_type},
        {"value", standard_function::value, {nodes_type}, value_type},
    };
    return signatures;
}

// Unlike the functions of <cctype>, these tests do not depend on the locale and may be given a
// negative char, which bytes from 0x80 are where char is signed.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower_alpha(char c) { return c >= 'a' && c <= 'z'; }
bool is_alpha(char c) { return is_lower_alpha(c) || (c >= 'A' && c <= 'Z'); }
// Digits and "_" may not come first: the callers of function_name() test the first character with
// is_lower_alpha().
bool is_function_name_char(char c) { return is_lower_alpha(c) || is_digit(c) || c == '_'; }
// The query is valid UTF-8 by now, so any byte from 0x80 starts a scalar value above U+007F.
bool is_name_first(char c) { return is_alpha(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

// Empty for anything that is no hex digit, including the '\0' that peek() returns past the end, so
// hex4() stops there without a bounds check of its own.
std::optional<unsigned> hex_value(char c) {
    if (is_digit(c)) {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return std::nullopt;
}

// A node is const from here on. Each method therefore fills in a local expr and moves it in last;
// later checks can wrap a node or pass it on, but not alter it.
expr_ptr make_expr(expr&& node) { return std::make_unique<const expr>(std::move(node)); }

// Compiles one text: compile() does not reset the cursor or the counters. It keeps references to
// the text and the function table, so both must outlive it.
class compiler {
public:
    compiler(const std::string& text, const custom_functions<nlohmann::json>& functions)
        : text(text), functions(functions) {}

    // The whole text: a "$" query or, beyond the standard, a function call.
    expr_ptr compile() {
        // Comes first because later code relies on it: is_name_first() takes any byte from 0x80 as
        // part of a name, and string_literal() copies such bytes without looking at them.
        if (const auto invalid = utf8::find_invalid(text); invalid != std::string_view::npos) {
            fail(jsonpath_errc::invalid_utf8, invalid);
        }
        expr_ptr root;
        if (peek() == '$') {
            root = query_expr();
        } else if (is_lower_alpha(peek())) {
            // Kept for the errors of the call, since function_name() moves the cursor past the
            // name.
            const std::size_t position = at;
            const std::string name = function_name();
            if (peek() != '(') {
                fail_here_or_end(jsonpath_errc::syntax_error);
            }
            root = function_call(name, position);
        } else {
            // An empty text ends here too, but is reported as unexpected_end.
            fail_here_or_end(jsonpath_errc::expected_root_or_function);
        }
        // Blanks only stand before a segment, not at the end.
        const std::size_t end = at;
        skip_blanks();
        // In "$.a " the cursor moves from 3 to the end at 4, and the error points at 3, the first
        // blank. In "$.a x" it points at the x, at 4. Without this test a rest that no rule has
        // read would be ignored.
        if (!at_end() || at != end) {
            fail(jsonpath_errc::syntax_error, at_end() ? end : at);
        }
        return root;
    }

private:
    // Counts one level of filters, parentheses and calls while it lives.
    class nested {
    public:
        nested(compiler& owner, std::size_t position, bool filter = false)
            : owner(owner), filter(filter) {
            // Level 256 is still accepted and level 257 refused. When this throws, the destructor
            // does not run and the depth stays raised; that has no effect, because nothing in the
            // compiler catches the error and the compilation ends.
            if (++owner.depth > max_nesting) {
                owner.fail(jsonpath_errc::nesting_too_deep, position);
            }
            owner.filter_depth += filter ? 1 : 0;
        }
        ~nested() {
            --owner.depth;
            owner.filter_depth -= filter ? 1 : 0;
        }
        // A copy would lower the counters a second time for a level that was raised once.
        nested(const nested&) = delete;
        nested& operator=(const nested&) = delete;

    private:
        compiler& owner;
        bool filter;
    };

    // Queries and their segments.

    expr_ptr query_expr() {
        expr node;
        node.what = expr::kind::query;
        node.position = at;
        node.path.absolute = peek() == '$';
        // Arguments of a call at the top level get here as well, so "count(@.*)" is refused unless
        // a filter encloses it: there is no current node for "@" to stand for.
        if (!node.path.absolute && filter_depth == 0) {
            fail(jsonpath_errc::current_node_outside_filter);
        }
        ++at;
        segments(node.path);
        return make_expr(std::move(node));
    }

    // Reads segments until none follows. The path stays singular while each segment is one name or
    // one index; a segment of another form clears the flag and no later one sets it again.
    void segments(syntax::query& path) {
        while (true) {
            const std::size_t before = at;
            skip_blanks();
            syntax::segment segment;
            // Tested before the single ".", which would otherwise take the first dot and then fail
            // on the second.
            if (peek() == '.' && peek(1) == '.') {
                at += 2;
                segment.descendant = true;
                // A bracket may follow ".." but not a single ".": there shorthand_selector()
                // refuses the "[".
                if (peek() == '[') {
                    bracketed_selection(segment);
                } else {
                    segment.selectors.push_back(shorthand_selector());
                }
                path.singular = false;
            } else if (peek() == '.') {
                ++at;
                segment.selectors.push_back(shorthand_selector());
                path.singular = path.singular && segment.selectors.front().what == syntax::selector::kind::name;
            } else if (peek() == '[') {
                const bool singular = bracketed_selection(segment);
                path.singular = path.singular && singular;
            } else {
                // The blanks are handed back because their meaning depends on the caller:
                // compile() refuses them at the end of the text, while a filter skips them before
                // an operator or a bracket.
                at = before;
                return;
            }
            path.segments.push_back(std::move(segment));
        }
    }

    // After "." or "..": "*" or a member name.
    syntax::selector shorthand_selector() {
        syntax::selector selector;
        // For "*" the selector is returned as constructed, so the wildcard has to be the default
        // kind of syntax::selector. The "*" branch of selector() relies on the same.
        if (peek() == '*') {
            ++at;
            return selector;
        }
        if (!is_name_first(peek())) {
            fail_here_or_end(jsonpath_errc::expected_identifier);
        }
        const std::size_t start = at;
        // All bytes of a multibyte character are 0x80 or above and pass is_name_first(), so a name
        // never ends in the middle of one.
        while (!at_end() && (is_name_first(peek()) || is_digit(peek()))) {
            ++at;
        }
        selector.what = syntax::selector::kind::name;
        selector.name = text.substr(start, at - start);
        return selector;
    }

    // "[" selectors "]"; true when it has the singular form: one name or index, no blanks.
    bool bracketed_selection(syntax::segment& segment) {
        ++at;
        bool blanks = skip_blanks();
        while (true) {
            // Since "]" starts no selector, "[]" and "[1,]" both fail in this call. It also means
            // that a segment has at least one selector, which the evaluator counts on.
            segment.selectors.push_back(selector());
            // skip_blanks() has to be the left operand: with the two swapped, a true blanks would
            // short-circuit it and leave the cursor on the blank.
            blanks = skip_blanks() || blanks;
            if (peek() == ',') {
                ++at;
                // These blanks need not be noted: after a comma there are at least two selectors,
                // and the segment is not singular anyway.
                skip_blanks();
                continue;
            }
            if (peek() == ']') {
                ++at;
                break;
            }
            fail_here_or_end(jsonpath_errc::expected_comma_or_right_bracket);
        }
        using enum syntax::selector::kind;
        const auto kind = segment.selectors.front().what;
        // "[0]" and "['a']" are singular; "[ 0 ]", "[0,1]" and "[0:1]" are not.
        return !blanks && segment.selectors.size() == 1 && (kind == name || kind == index);
    }

    syntax::selector selector() {
        syntax::selector selector;
        const char c = peek();
        if (c == '\'' || c == '"') {
            selector.what = syntax::selector::kind::name;
            selector.name = string_literal();
        } else if (c == '*') {
            ++at;
        } else if (c == '?') {
            // Raised before the text of the filter is read, so that "@" is accepted in it, and
            // lowered again when this branch ends.
            const nested level(*this, at, true);
            ++at;
            skip_blanks();
            selector.what = syntax::selector::kind::filter;
            // logical() turns a bare query such as "@.a" into an existence test and refuses a bare
            // literal.
            selector.filter = logical(logical_or());
        } else if (c == ':' || c == '-' || is_digit(c)) {
            index_or_slice(selector);
        } else {
            fail_here_or_end(jsonpath_errc::expected_selector);
        }
        return selector;
    }

    // [start S] ":" S [end S] [":" [S step]], or an index alone.
    void index_or_slice(syntax::selector& selector) {
        // An index and a slice can both begin with an integer; the ":" after it, perhaps behind
        // blanks, tells them apart.
        if (peek() != ':') {
            const std::int64_t start = integer();
            const std::size_t after = at;
            skip_blanks();
            if (peek() != ':') {
                // Back to just behind the integer: for "[1 ]" bracketed_selection() must see the
                // blank itself to know that the form is not singular.
                at = after;
                selector.what = syntax::selector::kind::index;
                selector.index = start;
                return;
            }
            selector.start = start;
        }
        // A missing start or end stays empty instead of getting a number here, because its default
        // depends on the sign of the step, which is read last.
        selector.what = syntax::selector::kind::slice;
        ++at;
        skip_blanks();
        if (peek() == '-' || is_digit(peek())) {
            selector.end = integer();
            skip_blanks();
        }
        if (peek() == ':') {
            ++at;
            skip_blanks();
            // "[1:3:]" is accepted and keeps the default step. Blanks after the step are left for
            // bracketed_selection() to skip.
            if (peek() == '-' || is_digit(peek())) {
                selector.step = integer();
            }
        }
    }

    // "0" or an optional "-" and digits without a leading zero, within the exact range.
    std::int64_t integer() {
        const std::size_t start = at;
        const bool negative = peek() == '-';
        at += negative ? 1 : 0;
        if (!is_digit(peek())) {
            fail_at_or_end(jsonpath_errc::invalid_integer, start);
        }
        if (peek() == '0') {
            ++at;
            // Refuses "-0" as well as numbers with a leading zero such as "01".
            if (negative || is_digit(peek())) {
                fail(jsonpath_errc::invalid_integer, start);
            }
            return 0;
        }
        std::uint64_t value = 0;
        while (is_digit(peek())) {
            // Once the value is over the limit, further digits are skipped and no longer added. It
            // is at most 2^53 - 1 before a multiplication and so stays below 2^57 after it: it
            // cannot wrap around to a small number, and the range check below sees that it was
            // exceeded.
            if (value <= max_exact_integer) {
                value = value * 10 + static_cast<std::uint64_t>(peek() - '0');
            }
            ++at;
        }
        if (value > max_exact_integer) {
            fail(jsonpath_errc::integer_out_of_range, start);
        }
        const auto magnitude = static_cast<std::int64_t>(value);
        return negative ? -magnitude : magnitude;
    }

    // A string in single or double quotes; the other quote needs no escape, its own does.
    std::string string_literal() {
        const char quote = text[at++];
        std::string value;
        while (true) {
            // Asked with at_end() rather than by comparing with '\0': the text may contain that
            // byte itself, and it is then refused below as a control character.
            if (at_end()) {
                fail(jsonpath_errc::unexpected_end);
            }
            const char c = text[at];
            if (c == quote) {
                ++at;
                return value;
            }
            if (c == '\\') {
                escape(quote, value);
            } else if (static_cast<unsigned char>(c) < 0x20) {
                fail(jsonpath_errc::invalid_string_character);
            } else {
                // Bytes from 0x80 come here too, since the cast above keeps them from being
                // negative. The whole text is valid UTF-8, so copying them one at a time keeps the
                // value valid.
                value += c;
                ++at;
            }
        }
    }

    void escape(char quote, std::string& value) {
        // The offset of the backslash, where an invalid escape is reported however far it has been
        // read.
        const std::size_t start = at++;
        if (at_end()) {
            fail(jsonpath_errc::unexpected_end);
        }
        const char c = text[at++];
        switch (c) {
        case 'b': value += '\b'; return;
        case 'f': value += '\f'; return;
        case 'n': value += '\n'; return;
        case 'r': value += '\r'; return;
        case 't': value += '\t'; return;
        case '/':
        case '\\': value += c; return;
        case 'u': value_of_unicode_escape(start, value); return;
        default:
            // Only the enclosing quote may be escaped: \' is refused in a double-quoted string,
            // and \" in a single-quoted one.
            if (c == quote) {
                value += c;
                return;
            }
            fail(jsonpath_errc::invalid_escape, start);
        }
    }

    // After "\u": a scalar value, or a high surrogate followed by "\u" and a low one.
    void value_of_unicode_escape(std::size_t start, std::string& value) {
        char32_t code_point = hex4(start);
        // A low surrogate with no high one before it stands for no character and has no UTF-8
        // form.
        if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
            fail(jsonpath_errc::invalid_escape, start);
        }
        if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            if (peek() != '\\' || peek(1) != 'u') {
                fail(jsonpath_errc::invalid_escape, start);
            }
            at += 2;
            const char32_t low = hex4(start);
            if (low < 0xDC00 || low > 0xDFFF) {
                fail(jsonpath_errc::invalid_escape, start);
            }
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8::append(value, code_point);
    }

    // Reads exactly four digits, so a fifth belongs to the text after the escape. "00e9" runs
    // through 0, 0, 14 and 14 * 16 + 9 = 233.
    char32_t hex4(std::size_t escape_start) {
        char32_t code_point = 0;
        for (int i = 0; i < 4; ++i) {
            const auto digit = hex_value(peek());
            if (!digit) {
                fail_at_or_end(jsonpath_errc::invalid_escape, escape_start);
            }
            code_point = code_point * 16 + *digit;
            ++at;
        }
        return code_point;
    }

    // A JSON number. Integers beyond 64 bits are kept as big integers, like the document's.
    nlohmann::json number() {
        const std::size_t start = at;
        at += peek() == '-' ? 1 : 0;
        if (!is_digit(peek())) {
            fail_at_or_end(jsonpath_errc::invalid_literal, start);
        }
        if (peek() == '0') {
            // A fraction or an exponent may follow the zero, but no digit: "0.5" passes, "05" does
            // not. "-0" is allowed here, unlike in integer().
            ++at;
            if (is_digit(peek())) {
                fail(jsonpath_errc::invalid_literal, start);
            }
        }
        skip_digits();
        bool integral = true;
        if (peek() == '.') {
            ++at;
            integral = false;
            // At least one digit must follow the point, so "1." and "1.e5" are refused.
            require_digits(start);
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at;
            integral = false;
            at += peek() == '+' || peek() == '-' ? 1 : 0;
            require_digits(start);
        }
        const char* first = text.data() + start;
        const char* last = text.data() + at;
        if (integral) {
            // The types are tried in turn, and a number that does not fit moves on to the next.
            // 9223372036854775808 (2^63) fails as signed and becomes unsigned;
            // 18446744073709551616 (2^64) fails twice and becomes a big integer. So does a number
            // below -2^63, because from_chars takes no minus sign for an unsigned type.
            if (std::int64_t value = 0; std::from_chars(first, last, value).ec == std::errc{}) {
                return value;
            }
            if (std::uint64_t value = 0; std::from_chars(first, last, value).ec == std::errc{}) {
                return value;
            }
            return make_big_integer(std::string_view(first, static_cast<std::size_t>(last - first)));
        }
        // Any number with a fraction or an exponent is a double, even "1e2". One too large for a
        // double, such as "1e400", is refused instead of becoming infinity.
        double value = 0;
        if (std::from_chars(first, last, value).ec != std::errc{}) {
            fail(jsonpath_errc::number_out_of_range, start);
        }
        return value;
    }

    void skip_digits() {
        while (is_digit(peek())) {
            ++at;
        }
    }

    void require_digits(std::size_t start) {
        if (!is_digit(peek())) {
            fail_at_or_end(jsonpath_errc::invalid_literal, start);
        }
        skip_digits();
    }

    // Logical expressions. Each level hands a lone literal, query or function call up as it
    // is: the context decides what it may be (logical() for tests, argument() for calls).

    expr_ptr logical_or() { return chain("||", expr::kind::disjunction, &compiler::logical_and); }
    // "&&" binds tighter than "||" because its chains are the operands of logical_or(): "a || b &&
    // c" is a disjunction of a and the conjunction of b and c.
    expr_ptr logical_and() { return chain("&&", expr::kind::conjunction, &compiler::basic); }

    // operand *(S op S operand): one node for the whole chain, at the position of its last
    // operator.
    expr_ptr chain(std::string_view op, expr::kind kind, expr_ptr (compiler::*operand)()) {
        expr_ptr first = (this->*operand)();
        auto position = operator_ahead(op);
        if (!position) {
            // Returned without logical(), so that function_call() can still take a lone literal or
            // query as a value or as nodes.
            return first;
        }
        expr node;
        node.what = kind;
        node.operands.push_back(logical(std::move(first)));
        // "a && b && c" becomes one node with three operands, not a node within a node, so a long
        // chain adds no depth to the recursion of the evaluator.
        while (position) {
            node.position = *position;
            skip_blanks();
            node.operands.push_back(logical((this->*operand)()));
            position = operator_ahead(op);
        }
        return make_expr(std::move(node));
    }

    // After optional blanks, the operator: consumed, its position returned; else nothing moves.
    std::optional<std::size_t> operator_ahead(std::string_view op) {
        const std::size_t before = at;
        skip_blanks();
        // compare() shortens the piece at the end of the text and accepts a position equal to its
        // size, so no bounds check is needed: a single "|" at the end just does not match "||".
        if (text.compare(at, op.size(), op) == 0) {
            const std::size_t position = at;
            at += op.size();
            return position;
        }
        at = before;
        return std::nullopt;
    }

    expr_ptr basic() {
        const std::size_t position = at;
        if (peek() == '!') {
            ++at;
            skip_blanks();
            expr node;
            node.what = expr::kind::negation;
            node.position = position;
            // "!" takes a parenthesis or one primary, not a comparison. In "!@.a == 1" the
            // negation ends after "@.a", and the "==" is left over and refused by the caller;
            // "!(@.a == 1)" is the accepted form. "!!" fails in primary().
            node.operands.push_back(peek() == '(' ? parenthesized() : logical(primary()));
            return make_expr(std::move(node));
        }
        if (peek() == '(') {
            // No comparison operator is looked for behind a parenthesis, so its result cannot be
            // compared.
            return parenthesized();
        }
        expr_ptr left = primary();
        const std::size_t before = at;
        skip_blanks();
        const auto op = comparison_operator();
        if (!op) {
            at = before;
            return left;
        }
        skip_blanks();
        expr_ptr right = primary();
        // Judged once both sides are read, so a syntax fault on the right is reported before a
        // type fault on the left.
        comparable(*left);
        comparable(*right);
        expr node;
        node.what = expr::kind::comparison;
        node.position = position;
        node.op = *op;
        node.operands.push_back(std::move(left));
        node.operands.push_back(std::move(right));
        return make_expr(std::move(node));
    }

    std::optional<syntax::comparison_op> comparison_operator() {
        using enum syntax::comparison_op;
        // The operators of two characters stand before "<" and ">". In the other order "<=" would
        // be read as "<", with the "=" left over as the start of an operand.
        static constexpr std::array<std::pair<std::string_view, syntax::comparison_op>, 6> operators{{
            {"==", equal}, {"!=", not_equal}, {"<=", less_equal}, {">=", greater_equal}, {"<", less}, {">", greater},
        }};
        for (const auto& [spelling, op] : operators) {
            if (text.compare(at, spelling.size(), spelling) == 0) {
                at += spelling.size();
                return op;
            }
        }
        return std::nullopt;
    }

    expr_ptr parenthesized() {
        const nested level(*this, at);
        ++at;
        skip_blanks();
        // A query in parentheses turns into an existence test here. "count((@.*))" is therefore
        // refused, as its argument is no longer a query.
        expr_ptr inner = logical(logical_or());
        skip_blanks();
        if (peek() != ')') {
            fail_here_or_end(jsonpath_errc::expected_right_parenthesis);
        }
        ++at;
        return inner;
    }

    // A literal, a query or a function call.
    expr_ptr primary() {
        const char c = peek();
        if (c == '$' || c == '@') {
            return query_expr();
        }
        // No kind is set for literals, so literal has to be the default kind of expr.
        expr node;
        node.position = at;
        if (c == '\'' || c == '"') {
            node.literal = string_literal();
            return make_expr(std::move(node));
        }
        if (c == '-' || is_digit(c)) {
            node.literal = number();
            return make_expr(std::move(node));
        }
        if (!is_lower_alpha(c)) {
            fail_here_or_end(jsonpath_errc::expected_operand);
        }
        // Read as a function name first, since true, false and null use the same letters. With a
        // "(" behind it even "true" is looked up as a function.
        const std::string name = function_name();
        if (peek() == '(') {
            return function_call(name, node.position);
        }
        if (name == "true" || name == "false") {
            node.literal = name == "true";
        } else if (name == "null") {
            node.literal = nullptr;
        } else {
            fail(jsonpath_errc::invalid_literal, node.position);
        }
        return make_expr(std::move(node));
    }

    std::string function_name() {
        const std::size_t start = at;
        while (!at_end() && is_function_name_char(peek())) {
            ++at;
        }
        return text.substr(start, at - start);
    }

    // At "(" after the name.
    expr_ptr function_call(const std::string& name, std::size_t position) {
        const nested level(*this, position);
        expr node;
        node.what = expr::kind::function;
        node.position = position;
        // Looked up before the arguments are read, so an unknown function is reported ahead of any
        // fault in them.
        node.call = signature(name, position);
        ++at;
        skip_blanks();
        if (peek() != ')') {
            while (true) {
                // Any logical expression is read here; whether it suits the parameter is decided
                // below, when the number of arguments is known.
                node.operands.push_back(logical_or());
                skip_blanks();
                if (peek() == ',') {
                    ++at;
                    skip_blanks();
                    continue;
                }
                if (peek() == ')') {
                    break;
                }
                fail_here_or_end(jsonpath_errc::expected_comma_or_right_parenthesis);
            }
        }
        ++at;
        // Must come before the loop, which uses the index of an operand for the parameters too,
        // and before compile_literal_pattern(), which reads the second operand of "match" and
        // "search".
        if (node.operands.size() != node.call.parameters.size()) {
            fail(jsonpath_errc::invalid_arity, position);
        }
        for (std::size_t i = 0; i < node.operands.size(); ++i) {
            node.operands[i] = argument(std::move(node.operands[i]), node.call.parameters[i]);
        }
        compile_literal_pattern(node);
        return make_expr(std::move(node));
    }

    syntax::function_call signature(const std::string& name, std::size_t position) const {
        syntax::function_call call;
        call.name = name;
        // The standard functions are searched first, so a custom function with one of their names
        // is not reached.
        for (const auto& standard : standard_signatures()) {
            if (standard.name == name) {
                call.standard = standard.which;
                call.parameters = standard.parameters;
                call.result = standard.result;
                return call;
            }
        }
        const auto* custom = functions.find(name);
        if (custom == nullptr) {
            fail(jsonpath_errc::unknown_function, position);
        }
        // call.standard stays empty for a custom function; the evaluator tells the two sorts apart
        // by that.
        call.custom = custom->body;
        call.parameters = custom->parameters;
        call.result = custom->result;
        return call;
    }

    // A literal pattern is compiled once per query instead of once per node it is tried on. Its
    // program counts against the query's, so that thousands of patterns do not take seconds to
    // compile: RE2 takes about half a microsecond per instruction, and some 80 per pattern.
    void compile_literal_pattern(expr& node) {
        using syntax::standard_function;
        const bool regex = node.call.standard == standard_function::match ||
                           node.call.standard == standard_function::search;
        if (!regex || node.operands[1]->what != expr::kind::literal) {
            return;
        }
        // Set for a literal that is no string as well. The pattern then stays null, and the
        // evaluator takes the call as false without reading the literal.
        node.call.literal_pattern = true;
        if (const auto* pattern = node.operands[1]->literal.get_ptr<const std::string*>()) {
            auto compiled = iregexp::pattern::compile(*pattern);
            if (!compiled.beyond_limits.empty()) {
                throw jsonpath_error(make_error_code(jsonpath_errc::pattern_beyond_limits), node.operands[1]->position,
                                     compiled.beyond_limits);
            }
            // A text that is no I-Regexp compiles to nothing, and the call is false.
            literal_program +=
                compiled.compiled ? std::max(compiled.compiled->program_size(), min_pattern_program) : min_pattern_program;
            // Tested after each pattern, so compiling stops with the first one that takes the sum
            // over the limit.
            if (literal_program > max_literal_program) {
                throw jsonpath_error(make_error_code(jsonpath_errc::pattern_beyond_limits), node.operands[1]->position,
                                     "the query's patterns larger than " + std::to_string(max_literal_program) +
                                         " instructions together");
            }
            node.call.pattern = std::move(compiled.compiled);
        }
    }

    // Type checks.

    // What a test, an operand of "!", "&&", "||" or a LogicalType parameter may be.
    expr_ptr logical(expr_ptr node) const {
        switch (node->what) {
        case expr::kind::literal:
            fail(jsonpath_errc::expected_logical_expression, node->position);
        case expr::kind::query: {
            // The query is wrapped, not altered: it becomes the only operand of an existence node,
            // where test() looks for it.
            expr test;
            test.what = expr::kind::existence;
            test.position = node->position;
            test.operands.push_back(std::move(node));
            return make_expr(std::move(test));
        }
        case expr::kind::function:
            // A value is no truth: "length(@.a)" alone is refused as a test and needs a
            // comparison.
            if (node->call.result == declared_type::value_type) {
                fail(jsonpath_errc::invalid_result_type, node->position);
            }
            return node;
        default:
            // The other kinds are logical already, so a node that passes through here twice, as
            // one from a parenthesis does, stays as it is.
            return node;
        }
    }

    // A comparison needs at most one value per side, so "@.* == 1" is refused. Literals pass
    // without a check, and primary() yields nothing but literals, queries and functions.
    void comparable(const expr& node) const {
        if (node.what == expr::kind::query && !node.path.singular) {
            fail(jsonpath_errc::non_singular_query, node.position);
        }
        if (node.what == expr::kind::function && node.call.result != declared_type::value_type) {
            fail(jsonpath_errc::invalid_result_type, node.position);
        }
    }

    expr_ptr argument(expr_ptr node, declared_type parameter) const {
        const auto kind = node->what;
        const auto function_of = [&](declared_type type) {
            return kind == expr::kind::function && node->call.result == type;
        };
        switch (parameter) {
        case declared_type::value_type:
            // Tested on its own for a more exact error than invalid_argument_type.
            if (kind == expr::kind::query && !node->path.singular) {
                fail(jsonpath_errc::non_singular_query, node->position);
            }
            if (kind == expr::kind::literal || kind == expr::kind::query || function_of(declared_type::value_type)) {
                return node;
            }
            break;
        case declared_type::logical_type:
            // Literals and functions with a value result are kept from logical(), so that they are
            // reported as a wrong argument and not with its errors.
            if (kind != expr::kind::literal && !function_of(declared_type::value_type)) {
                return logical(std::move(node));
            }
            break;
        case declared_type::nodes_type:
            if (kind == expr::kind::query || function_of(declared_type::nodes_type)) {
                return node;
            }
            break;
        }
        // Reached by the breaks alone. The branches that move the node return at once, so its
        // position can still be read here.
        fail(jsonpath_errc::invalid_argument_type, node->position);
    }

    // Reading the text.

    char peek(std::size_t ahead = 0) const { return at + ahead < text.size() ? text[at + ahead] : '\0'; }
    // peek() returns '\0' past the end and also for such a byte in the text; this tells the two
    // apart.
    bool at_end() const { return at >= text.size(); }

    // True when there were blanks.
    bool skip_blanks() {
        const std::size_t start = at;
        while (!at_end() && is_blank(peek())) {
            ++at;
        }
        return at != start;
    }

    [[noreturn]] void fail(jsonpath_errc code) const { fail(code, at); }
    [[noreturn]] void fail(jsonpath_errc code, std::size_t position) const {
        throw jsonpath_error(make_error_code(code), position);
    }
    [[noreturn]] void fail_here_or_end(jsonpath_errc code) const { fail_at_or_end(code, at); }
    // The text ends too early, or has a fault that began at the position.
    [[noreturn]] void fail_at_or_end(jsonpath_errc code, std::size_t position) const {
        // An early end is reported at the end of the text, not at the position given.
        if (at_end()) {
            fail(jsonpath_errc::unexpected_end);
        }
        fail(code, position);
    }

    const std::string& text;
    const custom_functions<nlohmann::json>& functions;
    std::size_t at = 0;
    int depth = 0;
    // Counts the enclosing filters alone, while depth also counts parentheses and calls: "@" is
    // accepted in a parenthesis if a filter is somewhere around it.
    int filter_depth = 0;
    std::size_t literal_program = 0;
};

}  // namespace

// The compiler is a temporary, so its references to the two arguments end with this statement; the
// tree moves into the expression. A refused text leaves as a jsonpath_error.
expression compile(const std::string& text, const custom_functions<nlohmann::json>& functions) {
    return expression(compiler(text, functions).compile());
}

}  // namespace tarvolin::monitoring_modules::libjsonparser::jsonpath
