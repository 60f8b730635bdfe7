#pragma once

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

class pattern final {
public:
    // Null when the text is no I-Regexp, or one beyond the engine's limits: a repetition count
    // above 1000, groups nested deeper than 256, a program larger than 1 MiB.
    static std::shared_ptr<const pattern> compile(std::string_view iregexp);
    ~pattern();

    pattern(const pattern&) = delete;
    pattern& operator=(const pattern&) = delete;

    // The text is valid UTF-8; matches() takes all of it, found_in() any part.
    bool matches(std::string_view text) const;
    bool found_in(std::string_view text) const;

private:
    explicit pattern(std::unique_ptr<const re2::RE2> engine);

    std::unique_ptr<const re2::RE2> engine;
};

}  // namespace tarvolin::monitoring_modules::libjsonparser::iregexp
