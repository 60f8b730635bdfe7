#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// What every fuzz target shares: reading the input and reporting a broken invariant.
namespace tarvolin::monitoring_modules::fuzzing {

inline std::string input_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A broken invariant is a finding like a crash: abort, so that libFuzzer keeps the input.
[[noreturn]] inline void fail(std::string_view what) {
    std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

inline void require(bool condition, std::string_view what) {
    if (!condition) {
        fail(what);
    }
}

// Runs a call whose documented failures are the exceptions of type Expected; anything else
// escapes to libFuzzer as a finding.
template <class Expected, class Call>
void attempt(Call&& call) {
    try {
        call();
    } catch (const Expected&) {
    }
}

// The pieces between the separators; n separators give n + 1 pieces.
inline std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    while (true) {
        const auto end = text.find(separator, begin);
        pieces.emplace_back(text.substr(begin, end == std::string_view::npos ? end : end - begin));
        if (end == std::string_view::npos) {
            return pieces;
        }
        begin = end + 1;
    }
}

// The layout of the targets that take queries and a body: the first line holds the queries,
// separated by TAB; everything after it is the body. Only the first max_queries count.
inline constexpr std::size_t max_queries = 16;

struct queries_and_body {
    std::vector<std::string> queries;
    std::string body;
};

inline queries_and_body read_queries_and_body(std::string_view text) {
    const auto line_end = text.find('\n');
    if (line_end == std::string_view::npos) {
        return {{}, std::string(text)};
    }
    auto queries = split(text.substr(0, line_end), '\t');
    queries.resize(std::min(queries.size(), max_queries));
    return {std::move(queries), std::string(text.substr(line_end + 1))};
}

}  // namespace tarvolin::monitoring_modules::fuzzing
