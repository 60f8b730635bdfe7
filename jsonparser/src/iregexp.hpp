#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}  // namespace re2

// I-Regexp, the interoperable regular expressions of match() and search(), run on RE2, whose
// matching takes time linear in the text whatever the pattern.
namespace tarvolin::monitoring_modules::libjsonparser::iregexp {

// The RE2 form of an I-Regexp, or nothing when the text is none. Every character is written as
// an escape, "." stays off "\n" and "\r", groups do not capture, and the categories RE2 lacks
// (the unassigned code points, in "Cn" and "C") are built from those it has.
std::optional<std::string> to_re2_syntax(std::string_view pattern);

class pattern;

// What compile() made of a text: the pattern; or neither, for a text that is no I-Regexp
// (match and search are then false); or, for a valid I-Regexp that the engine cannot run, the
// reason: a repetition count above 1000 (or nested counts whose product is), groups nested
// deeper than 256, a program larger than 1 MiB.
struct compilation {
    std::shared_ptr<const pattern> compiled;
    std::string beyond_limits;
};

class pattern final {
public:
    static compilation compile(std::string_view iregexp);
    ~pattern();

    pattern(const pattern&) = delete;
    pattern& operator=(const pattern&) = delete;

    // The text is valid UTF-8; matches() takes all of it, found_in() any part.
    bool matches(std::string_view text) const;
    bool found_in(std::string_view text) const;

    // The positions of the pattern, counted repetitions written out ("a{3}b" has 4), at least
    // 1: the engine visits at most about that many states per byte of a text.
    std::size_t size() const { return positions; }
    // The instructions of the engine's program, which compiling takes time in proportion to.
    std::size_t program_size() const;

private:
    pattern(std::unique_ptr<const re2::RE2> engine, std::size_t positions);

    std::unique_ptr<const re2::RE2> engine;
    std::size_t positions;
};

}  // namespace tarvolin::monitoring_modules::libjsonparser::iregexp
