#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>

namespace tarvolin::monitoring_modules::libjsonparser::jsonpath {

inline constexpr std::size_t minimum_step_limit = std::size_t{1} << 20;
inline constexpr std::size_t steps_per_document_node = 64;

// The work of one evaluation: every node a segment visits or selects, a filter tests, a
// comparison looks at or the result copies. Queries whose nodelists multiply ("$..*..*..*")
// or that copy a large part of the document many times stop with evaluation_limit instead of
// exhausting the memory.
class step_budget {
public:
    explicit step_budget(const nlohmann::json& document) : document(document) {}

    void charge(std::size_t steps = 1) {
        used += steps;
        if (used > limit) {
            grow_or_fail();
        }
    }

    // Charges one step per node of the value, without its own recursion.
    void charge_subtree(const nlohmann::json& value);

private:
    // The limit starts small and grows once to its share per node of the document, so that a
    // small query on a small document never counts the document.
    void grow_or_fail();

    const nlohmann::json& document;
    std::size_t used = 0;
    std::size_t limit = minimum_step_limit;
    bool grown = false;
};

}  // namespace tarvolin::monitoring_modules::libjsonparser::jsonpath
