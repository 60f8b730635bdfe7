#pragma once

#include <libjsonparser/jsonpath.hpp>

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

// match and search draw on an allowance of pattern steps of their own: a run costs the bytes of
// its text, and one more for the call, times the positions of its pattern. RE2 chooses its road by
// the text and does not tell: a pattern step costs 0.1 to 1.3 ns in the DFA from the states it
// keeps, 2 to 11 ns in the NFA it falls back to when the DFA needs more states than it keeps, and
// up to about 40 ns when the DFA builds its states anew for every text of a kilobyte or so; so
// every run is charged the positions factor. 128 per byte of the document's texts answer a
// pattern of about a hundred positions over every string of the real trees (at most 66 % of it)
// and bound the work at 5 us per byte (about 2 us measured at worst).
inline constexpr std::size_t minimum_pattern_step_limit = std::size_t{1} << 20;
inline constexpr std::size_t pattern_steps_per_text_byte = 128;

// The work of one evaluation: every node a segment visits or selects, a filter tests, an
// operand of "&&" or "||", a comparison and the bytes it reads, the texts counted, the nodes
// and text bytes the result copies; and apart, the pattern steps of match and search. Queries
// whose nodelists multiply ("$..*..*..*"), that copy a large part of the document many times or
// whose patterns would take long on its texts stop with evaluation_limit instead of exhausting
// the memory or the time. Each charge is made before the work it pays for.
class step_budget {
public:
    explicit step_budget(const nlohmann::json& document) : document(document) {}

    void charge(std::size_t steps = 1) {
        if (steps > work.step_limit - work.steps) {
            grow_or_fail(steps, 0);
        }
        work.steps += steps;
    }

    // A step per node of the value and per text_bytes_per_step bytes of its texts, without
    // its own recursion.
    void charge_subtree(const nlohmann::json& value);

    // A text whose characters are counted.
    void charge_text(std::size_t bytes) { charge(bytes / text_bytes_per_step); }
    // The bytes a comparison reads.
    void charge_compared(std::size_t bytes) { charge(bytes / compared_bytes_per_step); }

    // A regular expression run over a text, from the allowance of pattern steps.
    void charge_pattern_run(std::size_t text_bytes, std::size_t pattern_size);

    // The work so far, under the document's limits.
    const evaluation_work& used();

private:
    // The limits start small and grow once to the document's share, so that a small query on a
    // small document never counts the document.
    void grow_or_fail(std::size_t steps, std::size_t pattern_steps);
    void grow();

    const nlohmann::json& document;
    evaluation_work work{0, minimum_step_limit, 0, minimum_pattern_step_limit};
    bool grown = false;
};

}  // namespace tarvolin::monitoring_modules::libjsonparser::jsonpath
