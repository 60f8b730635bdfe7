#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>

namespace tarvolin::monitoring_modules::libjsonparser::jsonpath {

inline constexpr std::size_t minimum_step_limit = std::size_t{1} << 20;
inline constexpr std::size_t steps_per_document_node = 64;
// Texts (strings, member names, big integers) weigh a step per this many bytes besides their
// node, in the document whose share sets the limit as in the values an evaluation copies,
// compares or counts, so that a single large text cannot be copied or scanned any number of
// times for one step each.
inline constexpr std::size_t text_bytes_per_step = 16;
// Comparing texts runs through memory many times faster than copying or decoding them.
inline constexpr std::size_t compared_bytes_per_step = 256;

// The work of one evaluation: every node a segment visits or selects, a filter tests, an
// operand of "&&" or "||", a comparison and the bytes it reads, the texts counted, the nodes
// and text bytes the result copies, and the work of match and search. Queries whose nodelists multiply
// ("$..*..*..*"), that copy a large part of the document many times or whose patterns would
// take long on a large text stop with evaluation_limit instead of exhausting the memory or
// the time. Each charge is made before the work it pays for.
class step_budget {
public:
    explicit step_budget(const nlohmann::json& document) : document(document) {}

    void charge(std::size_t steps = 1) {
        if (steps > limit - used) {
            grow_or_fail(steps);
        }
        used += steps;
    }

    // A step per node of the value and per text_bytes_per_step bytes of its texts, without
    // its own recursion.
    void charge_subtree(const nlohmann::json& value);

    // A text whose characters are counted.
    void charge_text(std::size_t bytes) { charge(bytes / text_bytes_per_step); }
    // The bytes a comparison reads.
    void charge_compared(std::size_t bytes) { charge(bytes / compared_bytes_per_step); }

    // A regular expression run over a text: a step per byte of the text per position of the
    // pattern, the most the engine's linear-time simulation visits.
    void charge_pattern_run(std::size_t text_bytes, std::size_t pattern_size);

private:
    // The limit starts small and grows once to its share per node and text bytes of the
    // document, so that a small query on a small document never counts the document.
    void grow_or_fail(std::size_t steps);

    const nlohmann::json& document;
    std::size_t used = 0;
    std::size_t limit = minimum_step_limit;
    bool grown = false;
};

}  // namespace tarvolin::monitoring_modules::libjsonparser::jsonpath
