/*
 * Counts the steps of an evaluation and stops it with jsonpath_error once they pass a limit. The
 * limit is raised at most once, when first exceeded, by counting the nodes of the document.
 */
#include "jsonpath_budget.hpp"

#include <libjsonparser/jsonpath.hpp>

#include <algorithm>
#include <vector>

namespace tarvolin::monitoring_modules::libjsonparser::jsonpath {

namespace {

// Calls visit for the value and each of its descendants, parents first.
template <class Visit>
void walk(const nlohmann::json& value, Visit&& visit) {
    // An explicit stack instead of recursion, so deeply nested values do not use up the call
    // stack.
    std::vector<const nlohmann::json*> pending{&value};
    while (!pending.empty()) {
        const nlohmann::json* node = pending.back();
        pending.pop_back();
        visit();
        if (node->is_structured()) {
            for (const auto& child : *node) {
                pending.push_back(&child);
            }
        }
    }
}

}  // namespace

void step_budget::charge_subtree(const nlohmann::json& value) {
    walk(value, [this] { charge(); });
}

void step_budget::grow_or_fail() {
    if (!grown) {
        grown = true;
        std::size_t nodes = 0;
        walk(document, [&nodes] { ++nodes; });
        // A document needs more than 16384 nodes to raise the starting limit of 1048576; 100000
        // nodes give 6400000.
        limit = std::max(limit, nodes * steps_per_document_node);
    }
    if (used > limit) {
        throw jsonpath_error(make_error_code(jsonpath_errc::evaluation_limit));
    }
}

}  // namespace tarvolin::monitoring_modules::libjsonparser::jsonpath
