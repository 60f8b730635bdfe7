/*
 * Runs a compiled query over a document and returns the results as a JSON array. select() carries
 * a list of nodes from segment to segment; a filter selector calls test() for each child, and
 * queries in the filter lead back to select(). Nodes travel as pointers into the document and are
 * copied for the result or for a custom function, so the document must not change meanwhile. The
 * code relies on the type checks of the compiler, such as singular queries in comparisons. One
 * evaluator holds the budget, the kept absolute queries and the compiled patterns for a single
 * evaluation.
 */
#include "jsonpath_budget.hpp"
#include "jsonpath_comparison.hpp"
#include "jsonpath_syntax.hpp"
#include "utf8.hpp"

#include <libjsonparser/jsonpath.hpp>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvolin::monitoring_modules::libjsonparser::jsonpath {

namespace {

using json = nlohmann::json;
using nodelist = std::vector<const json*>;
using syntax::expr;

// Patterns that come from the document are compiled once per evaluation, up to this many.
constexpr std::size_t max_cached_patterns = 16;
// Compiling a pattern takes RE2 about as long per instruction of its program as this many
// steps take; a pattern compiled during the evaluation is charged for it.
constexpr std::size_t steps_per_program_instruction = 16;

// A ValueType instance: a node of the document, a value of its own, or Nothing.
class value_result {
public:
    value_result() = default;
    // Borrows the node, which must outlive this object. A null pointer gives Nothing, as when a
    // singular query finds no node.
    explicit value_result(const json* node) : node(node) {}
    // For computed values such as a length. get() then points into this object, so the object has
    // to live as long as that pointer is used.
    explicit value_result(json value) : owned(std::move(value)) {}

    // Null for Nothing.
    const json* get() const { return owned ? &*owned : node; }

private:
    const json* node = nullptr;
    // JSON null is a value like any other; Nothing is the state in which this is empty and node is
    // null.
    std::optional<json> owned;
};

// The nodes of a query: its own, or those of an absolute query kept for the evaluation.
class selection {
public:
    explicit selection(nodelist nodes) : owned(std::move(nodes)) {}
    // Refers to a list in the evaluator's absolute_queries, which saves copying it for each node a
    // filter tests.
    explicit selection(const nodelist* kept) : kept(kept) {}

    const nodelist& nodes() const { return kept != nullptr ? *kept : owned; }

private:
    nodelist owned;
    const nodelist* kept = nullptr;
};

// Serves one evaluation of one document: the kept queries and the work used belong to this root
// and are not reset.
class evaluator {
public:
    explicit evaluator(const json& root) : root(root), budget(root) {}

    // A query gives an array of its nodes, a function with a value result an array of that one
    // value or an empty one for Nothing, and other functions an array with true or false. Outside
    // filters the root is passed as the current node.
    json run(const expr& top) {
        json result = json::array();
        if (top.what == expr::kind::query) {
            for (const json* node : select(top.path, root)) {
                result.push_back(copy(*node));
            }
        } else if (top.call.result == declared_type::value_type) {
            const value_result value = call_value(top, root);
            if (value.get() != nullptr) {
                result.push_back(copy(*value.get()));
            }
        } else {
            result.push_back(call_logical(top, root));
        }
        return result;
    }

    const evaluation_work& work() { return budget.used(); }

private:
    // Segments and selectors.

    nodelist select(const syntax::query& path, const json& start) {
        // A path without segments returns the start itself. Duplicates are kept: "$[0,0]" gives
        // the first element twice.
        nodelist current{&start};
        for (const auto& segment : path.segments) {
            // Nothing left to select from: the rest of a long path is not walked for nothing.
            if (current.empty()) {
                break;
            }
            nodelist next;
            for (const json* node : current) {
                apply(segment, *node, next);
            }
            current = std::move(next);
        }
        return current;
    }

    // A descendant segment visits the node and its descendants, each before its own
    // descendants and arrays in order, from a stack of its own rather than by recursion.
    void apply(const syntax::segment& segment, const json& node, nodelist& out) {
        if (!segment.descendant) {
            apply(segment.selectors, node, out);
            return;
        }
        nodelist pending{&node};
        while (!pending.empty()) {
            const json* visited = pending.back();
            pending.pop_back();
            budget.charge();
            apply(segment.selectors, *visited, out);
            if (visited->is_array()) {
                const auto& elements = visited->get_ref<const json::array_t&>();
                // Pushed in reverse because the stack gives back the last one first. For {"a": [1,
                // 2], "b": 3} the visits are the root, a, 1, 2 and b.
                for (auto element = elements.rbegin(); element != elements.rend(); ++element) {
                    pending.push_back(&*element);
                }
            } else if (visited->is_object()) {
                const auto& members = visited->get_ref<const json::object_t&>();
                for (auto member = members.rbegin(); member != members.rend(); ++member) {
                    pending.push_back(&member->second);
                }
            }
        }
    }

    // The node was charged when it was selected or visited; each further selector of a union
    // costs a step of its own, found or not.
    void apply(const std::vector<syntax::selector>& selectors, const json& node, nodelist& out) {
        // The compiler puts at least one selector in a segment, so the subtraction does not wrap
        // below zero.
        budget.charge(selectors.size() - 1);
        for (const auto& selector : selectors) {
            apply(selector, node, out);
        }
    }

    void apply(const syntax::selector& selector, const json& node, nodelist& out) {
        using kind = syntax::selector::kind;
        switch (selector.what) {
        case kind::name:
            if (const json* member = named(selector, node)) {
                add(out, *member);
            }
            break;
        case kind::wildcard:
            // Strings, numbers, booleans and null have no children, so a wildcard selects nothing
            // from them.
            if (node.is_structured()) {
                for (const auto& child : node) {
                    add(out, child);
                }
            }
            break;
        case kind::index:
            if (const json* element = indexed(selector, node)) {
                add(out, *element);
            }
            break;
        case kind::slice:
            if (node.is_array()) {
                slice(selector, node, out);
            }
            break;
        case kind::filter:
            if (node.is_structured()) {
                for (const auto& child : node) {
                    // Charged for each child tested, selected or not, since a filter that matches
                    // nothing costs work too; add() charges again for those it selects.
                    budget.charge();
                    if (test(*selector.filter, child)) {
                        add(out, child);
                    }
                }
            }
            break;
        }
    }

    static const json* named(const syntax::selector& selector, const json& node) {
        if (!node.is_object()) {
            return nullptr;
        }
        const auto& members = node.get_ref<const json::object_t&>();
        const auto member = members.find(selector.name);
        return member != members.end() ? &member->second : nullptr;
    }

    static const json* indexed(const syntax::selector& selector, const json& node) {
        if (!node.is_array()) {
            return nullptr;
        }
        const auto length = static_cast<std::int64_t>(node.size());
        // In an array of 3, index -1 becomes 2, while -4 becomes -1 and finds nothing. The
        // compiler keeps indexes within 2^53, so the sum does not overflow.
        const std::int64_t index = selector.index < 0 ? length + selector.index : selector.index;
        return index >= 0 && index < length ? &node[static_cast<std::size_t>(index)] : nullptr;
    }

    // The node of a relative singular query, or null: filters test such queries on every node,
    // so they are walked without a nodelist, each node charged as add() would.
    const json* singular_node(const syntax::query& path, const json& start) {
        const json* node = &start;
        for (const auto& segment : path.segments) {
            // A singular segment has exactly one selector, a name or an index, so looking at the
            // first is enough.
            const auto& selector = segment.selectors.front();
            node = selector.what == syntax::selector::kind::name ? named(selector, *node) : indexed(selector, *node);
            if (node == nullptr) {
                return nullptr;
            }
            budget.charge();
        }
        // With no segments this is the start, so a plain "@" exists for every node.
        return node;
    }

    void slice(const syntax::selector& selector, const json& array, nodelist& out) {
        const auto length = static_cast<std::int64_t>(array.size());
        const std::int64_t step = selector.step;
        const auto normalize = [length](std::int64_t i) { return i >= 0 ? i : length + i; };
        const auto element = [&array](std::int64_t i) -> const json& {
            return array[static_cast<std::size_t>(i)];
        };
        // A step of 0 enters neither branch and selects nothing.
        if (step > 0) {
            const std::int64_t start = selector.start ? normalize(*selector.start) : 0;
            const std::int64_t end = selector.end ? normalize(*selector.end) : length;
            // Bounds outside the array are cut to it and not refused: with 5 elements "[-2:9]"
            // starts at 3, ends at 5 and selects 3 and 4.
            const std::int64_t lower = std::clamp<std::int64_t>(start, 0, length);
            const std::int64_t upper = std::clamp<std::int64_t>(end, 0, length);
            for (std::int64_t i = lower; i < upper; i += step) {
                add(out, element(i));
            }
        } else if (step < 0) {
            const std::int64_t start = selector.start ? normalize(*selector.start) : length - 1;
            // The default end skips normalize() and stays below every index, so that element 0 is
            // included; a written -1 would mean the last element instead.
            const std::int64_t end = selector.end ? normalize(*selector.end) : -length - 1;
            const std::int64_t upper = std::min(std::max<std::int64_t>(start, -1), length - 1);
            // The lower bound is exclusive, and -1 means down to the first element. With 3
            // elements "[::-1]" gives upper 2 and lower -1, hence 2, 1, 0. An empty array gives -1
            // for both and selects nothing.
            const std::int64_t lower = std::min(std::max<std::int64_t>(end, -1), length - 1);
            for (std::int64_t i = upper; lower < i; i += step) {
                add(out, element(i));
            }
        }
    }

    void add(nodelist& out, const json& node) {
        budget.charge();
        out.push_back(&node);
    }

    // Filter expressions.

    // An absolute query inside a filter means the same for every node the filter tests.
    selection query_nodes(const syntax::query& path, const json& current) {
        if (!path.absolute) {
            return selection(select(path, current));
        }
        // Looked up by the address of the query in the compiled tree, so two queries with the same
        // text are kept separately.
        if (const auto kept = absolute_queries.find(&path); kept != absolute_queries.end()) {
            return selection(&kept->second);
        }
        // Selected before it is kept: its own filters may keep other queries meanwhile.
        nodelist nodes = select(path, root);
        // Pointers to elements of an unordered_map stay valid when it grows, so a selection handed
        // out earlier survives the queries kept after it.
        return selection(&absolute_queries.emplace(&path, std::move(nodes)).first->second);
    }

    bool test(const expr& node, const json& current) {
        switch (node.what) {
        case expr::kind::existence: {
            const auto& path = node.operands[0]->path;
            // The common "@.a" goes without a list and stops at the first member that is missing.
            if (!path.absolute && path.singular) {
                return singular_node(path, current) != nullptr;
            }
            // The selection lives until the end of this statement, so nodes() may refer to a list
            // it owns.
            return !query_nodes(path, current).nodes().empty();
        }
        case expr::kind::negation:
            return !test(*node.operands[0], current);
        case expr::kind::conjunction:
            return chain(node, current, false);
        case expr::kind::disjunction:
            return chain(node, current, true);
        case expr::kind::comparison:
            return compare(node, current);
        case expr::kind::function:
            return call_logical(node, current);
        default:
            throw std::logic_error("jsonpath: no logical expression");
        }
    }

    // The operands of "&&" (deciding false) or "||" (deciding true), left to right, up to the
    // first that decides. Each costs a step, so that a long chain is not free on every node.
    bool chain(const expr& node, const json& current, bool deciding) {
        for (const auto& operand : node.operands) {
            budget.charge();
            // For "a && b" the first false ends the chain with false; if no operand is false, the
            // result below is true. For "||" the roles are swapped.
            if (test(*operand, current) == deciding) {
                return deciding;
            }
        }
        return !deciding;
    }

    bool compare(const expr& node, const json& current) {
        // Both results are held in variables because a and b may point into them.
        const value_result left = value(*node.operands[0], current);
        const value_result right = value(*node.operands[1], current);
        const json* a = left.get();
        const json* b = right.get();
        // Nothing equals only Nothing and is never ordered.
        const auto same = [&] {
            // With a null on either side, a == b is true only when both are null: two missing
            // members are equal, but a missing one does not equal JSON null.
            return a == nullptr || b == nullptr ? a == b : values_equal(*a, *b, budget);
        };
        const auto before = [this](const json* x, const json* y) {
            return x != nullptr && y != nullptr && value_less(*x, *y, budget);
        };
        using enum syntax::comparison_op;
        switch (node.op) {
        case equal:
            return same();
        case not_equal:
            return !same();
        case less:
            return before(a, b);
        case less_equal:
            // The test for equality also covers values without an order, so "true <= true" holds,
            // and so does "<=" between two Nothings.
            return before(a, b) || same();
        case greater:
            // Computed as b < a and not as the opposite of "<=", which would be true for values
            // that have no order.
            return before(b, a);
        case greater_equal:
            return before(b, a) || same();
        }
        return false;
    }

    value_result value(const expr& node, const json& current) {
        switch (node.what) {
        case expr::kind::literal:
            // Points at the literal in the compiled tree, so no copy is made per node tested.
            return value_result(&node.literal);
        case expr::kind::query: {
            if (!node.path.absolute) {
                // Comparisons and ValueType arguments take singular queries only.
                return value_result(singular_node(node.path, current));
            }
            const selection found = query_nodes(node.path, current);
            // Singular here as well, so the list has at most one node. The pointer taken from it
            // leads into the document and does not depend on the selection.
            return found.nodes().empty() ? value_result() : value_result(found.nodes().front());
        }
        case expr::kind::function:
            return call_value(node, current);
        default:
            throw std::logic_error("jsonpath: no value expression");
        }
    }

    // Functions.

    value_result call_value(const expr& node, const json& current) {
        using syntax::standard_function;
        if (!node.call.standard) {
            json result = call_custom(node, current);
            // A discarded value is how a custom function returns Nothing; JSON null stays an
            // ordinary result.
            return result.is_discarded() ? value_result() : value_result(std::move(result));
        }
        const expr& argument = *node.operands[0];
        switch (*node.call.standard) {
        case standard_function::length:
            return length(value(argument, current).get());
        case standard_function::count:
            // Counts nodes, not distinct ones: a node selected twice counts twice.
            return value_result(json(query_nodes(argument.path, current).nodes().size()));
        case standard_function::value: {
            const selection found = query_nodes(argument.path, current);
            // Several nodes give Nothing just as none does; the first is not picked.
            return found.nodes().size() == 1 ? value_result(found.nodes().front()) : value_result();
        }
        default:
            throw std::logic_error("jsonpath: no ValueType function");
        }
    }

    value_result length(const json* value) {
        if (value == nullptr) {
            return {};
        }
        if (value->is_string()) {
            const auto& text = value->get_ref<const std::string&>();
            // Charged by size, because counting code points reads the whole string. The result can
            // be less than the size in bytes: "é" has two bytes and counts as 1.
            budget.charge_text(text.size());
            return value_result(json(utf8::count_code_points(text)));
        }
        if (value->is_structured()) {
            return value_result(json(value->size()));
        }
        // Numbers, booleans and null have no length and give Nothing, which is not the same as 0.
        return {};
    }

    bool call_logical(const expr& node, const json& current) {
        using syntax::standard_function;
        if (!node.call.standard) {
            const json result = call_custom(node, current);
            // A result that is no boolean counts as false; is_boolean() comes first because
            // get<bool>() throws for other types.
            return result.is_boolean() && result.get<bool>();
        }
        const value_result subject = value(*node.operands[0], current);
        const auto* text = subject.get() != nullptr ? subject.get()->get_ptr<const std::string*>() : nullptr;
        // Decided before the pattern is looked at, so one from the document is not compiled for a
        // subject that is no string.
        if (text == nullptr) {
            return false;
        }
        const auto pattern =
            node.call.literal_pattern ? node.call.pattern : pattern_of(value(*node.operands[1], current).get(), node);
        // Null when the pattern is no string or no valid I-Regexp; the call is then false, not an
        // error.
        if (!pattern) {
            return false;
        }
        // The cost depends on both the length of the text and the size of the program, so both are
        // passed, before the pattern runs.
        budget.charge_pattern_run(text->size(), pattern->size());
        return *node.call.standard == standard_function::match ? pattern->matches(*text)
                                                              : pattern->found_in(*text);
    }

    // A pattern from the document: compiled and charged once for each text, while the cache
    // has room. One beyond the engine's limits fails the call.
    std::shared_ptr<const iregexp::pattern> pattern_of(const json* value, const expr& call) {
        const auto* text = value != nullptr ? value->get_ptr<const std::string*>() : nullptr;
        if (text == nullptr) {
            return nullptr;
        }
        // A hit may hold null: texts that do not compile are kept too, and so are not tried again
        // for each node.
        if (const auto cached = patterns.find(*text); cached != patterns.end()) {
            return cached->second;
        }
        budget.charge_text(text->size());
        auto compiled = iregexp::pattern::compile(*text);
        if (!compiled.beyond_limits.empty()) {
            throw jsonpath_error(make_error_code(jsonpath_errc::pattern_beyond_limits), call.position,
                                 compiled.beyond_limits);
        }
        if (compiled.compiled) {
            budget.charge(compiled.compiled->program_size() * steps_per_program_instruction);
        }
        // Nothing is evicted. Once 16 texts are held, any other is compiled and charged anew each
        // time it comes up.
        if (patterns.size() < max_cached_patterns) {
            patterns.emplace(*text, compiled.compiled);
        }
        return compiled.compiled;
    }

    json call_custom(const expr& node, const json& current) {
        std::vector<json> arguments;
        arguments.reserve(node.operands.size());
        for (std::size_t i = 0; i < node.operands.size(); ++i) {
            const expr& argument = *node.operands[i];
            switch (node.call.parameters[i]) {
            case declared_type::value_type: {
                const value_result value = this->value(argument, current);
                // Nothing is passed as a discarded value, which the function can tell from JSON
                // null; call_value() reads results the same way.
                arguments.push_back(value.get() != nullptr ? copy(*value.get()) : json(json::value_t::discarded));
                break;
            }
            case declared_type::logical_type:
                arguments.emplace_back(test(argument, current));
                break;
            case declared_type::nodes_type: {
                json values = json::array();
                const selection found_nodes = query_nodes(argument.path, current);
                for (const json* found : found_nodes.nodes()) {
                    values.push_back(copy(*found));
                }
                arguments.push_back(std::move(values));
                break;
            }
            }
        }
        std::error_code error;
        json result = node.call.custom(arguments, error);
        // The error code of the function is passed on with the offset of the call in the query.
        if (error) {
            throw jsonpath_error(error, node.position);
        }
        return result;
    }

    json copy(const json& value) {
        // Charged for the whole subtree before it is copied: a single selected node may be as
        // large as the document, which the one step for selecting it would not cover.
        budget.charge_subtree(value);
        return value;
    }

    const json& root;
    step_budget budget;
    // The keys are addresses in the compiled tree, which must outlive this evaluator.
    std::unordered_map<const syntax::query*, nodelist> absolute_queries;
    std::unordered_map<std::string, std::shared_ptr<const iregexp::pattern>> patterns;
};

}  // namespace

nlohmann::json expression::evaluate(const nlohmann::json& document, evaluation_work* work) const {
    evaluator evaluation(document);
    // Called on both ways out, so the caller learns the work of an evaluation that failed with a
    // jsonpath_error too. Other exceptions pass without a report and leave *work as it was.
    const auto report = [&] {
        if (work != nullptr) {
            *work = evaluation.work();
        }
    };
    try {
        // The root here is the expression's own tree; the document is already held by the
        // evaluator.
        json result = evaluation.run(*root);
        report();
        return result;
    } catch (const jsonpath_error&) {
        report();
        throw;
    }
}

}  // namespace tarvolin::monitoring_modules::libjsonparser::jsonpath
