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
    walk(value, [this](std::size_t text_bytes) { charge(1 + text_bytes / text_bytes_per_step); });
}

void step_budget::charge_pattern_run(std::size_t text_bytes, std::size_t pattern_size) {
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    charge(pattern_size != 0 && text_bytes > most / pattern_size ? most : text_bytes * pattern_size);
}

void step_budget::grow_or_fail(std::size_t steps) {
    if (!grown) {
        grown = true;
        std::size_t weight = 0;
        walk(document, [&weight](std::size_t text_bytes) { weight += 1 + text_bytes / text_bytes_per_step; });
        limit = std::max(limit, weight * steps_per_document_node);
    }
    if (steps > limit - used) {
        throw jsonpath_error(make_error_code(jsonpath_errc::evaluation_limit));
    }
}

}  // namespace tarvolin::monitoring_modules::libjsonparser::jsonpath
