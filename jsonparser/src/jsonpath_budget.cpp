/*
 * Meters an evaluation's work and stops it with evaluation_limit once an allowance runs out.
 * Charges are first held against the small starting limits; the first one that doesn't fit has the
 * document weighed and the limits raised, and is then checked again. Ordinary steps and pattern
 * steps are counted apart but grow together.
 */
#include "jsonpath_budget.hpp"

#include <libjsonparser/json_value.hpp>
#include <libjsonparser/jsonpath.hpp>

#include <algorithm>
#include <limits>
#include <vector>

namespace tarvolin::monitoring_modules::libjsonparser::jsonpath {

namespace {

// Calls visit with the value and each of its descendants, parents first, and the bytes of its
// text or member names.
template <class Visit>
void walk(const nlohmann::json& value, Visit&& visit) {
    // An explicit stack instead of recursion, so a deeply nested value can't exhaust the call
    // stack. It holds pointers into the value, which must not change during the walk.
    std::vector<const nlohmann::json*> pending{&value};
    while (!pending.empty()) {
        const nlohmann::json* node = pending.back();
        pending.pop_back();
        std::size_t text_bytes = string_content(*node).size();
        if (node->is_object()) {
            for (const auto& [name, member] : node->get_ref<const nlohmann::json::object_t&>()) {
                text_bytes += name.size();
                pending.push_back(&member);
            }
        } else if (node->is_array()) {
            for (const auto& element : node->get_ref<const nlohmann::json::array_t&>()) {
                pending.push_back(&element);
            }
        }
        visit(text_bytes);
    }
}

}  // namespace

void step_budget::charge_subtree(const nlohmann::json& value) {
    // A node with 40 bytes of text costs 1 + 40 / 16 = 3 steps. Charging node by node lets the
    // limit end the walk early.
    walk(value, [this](std::size_t text_bytes) { charge(1 + text_bytes / text_bytes_per_step); });
}

void step_budget::charge_pattern_run(std::size_t text_bytes, std::size_t pattern_size) {
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    // The call itself costs about what a byte does: RE2 sets its engine up for each text.
    const std::size_t bytes = text_bytes + 1;
    // Saturates instead of wrapping, as a wrapped product could look cheap. The zero test guards
    // the division.
    const std::size_t steps = pattern_size != 0 && bytes > most / pattern_size ? most : bytes * pattern_size;
    // Steps used never exceed the limit, so this subtraction can't wrap, while adding first could.
    if (steps > work.pattern_step_limit - work.pattern_steps) {
        grow_or_fail(0, steps);
    }
    work.pattern_steps += steps;
}

void step_budget::grow_or_fail(std::size_t steps, std::size_t pattern_steps) {
    grow();
    if (steps > work.step_limit - work.steps || pattern_steps > work.pattern_step_limit - work.pattern_steps) {
        throw jsonpath_error(make_error_code(jsonpath_errc::evaluation_limit));
    }
}

void step_budget::grow() {
    if (grown) {
        return;
    }
    grown = true;
    std::size_t weight = 0;
    std::size_t text = 0;
    walk(document, [&](std::size_t text_bytes) {
        weight += 1 + text_bytes / text_bytes_per_step;
        text += text_bytes;
    });
    // The maximum keeps small documents at the starting limit: a weight of 10 gives 640, far below
    // 1048576, while 20000 gives 1280000.
    work.step_limit = std::max(work.step_limit, weight * steps_per_document_node);
    work.pattern_step_limit = std::max(work.pattern_step_limit, text * pattern_steps_per_text_byte);
}

// Grows first so that the limits reported are the document's; the first call may therefore walk
// the whole document.
const evaluation_work& step_budget::used() {
    grow();
    return work;
}

}  // namespace tarvolin::monitoring_modules::libjsonparser::jsonpath
