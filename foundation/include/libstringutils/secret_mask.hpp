#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::monitoring_modules::libstringutils {

// Hides a few secrets in texts that are about to be shown (log lines, error messages): every
// place that holds one of them becomes "********". A secret is found as it stands and however a
// JSON writer escapes its characters, each on its own: a short escape (\" \\ \/ \b \f \n \r \t),
// \uXXXX in either case, or a surrogate pair beyond U+FFFF. The text is read with memchr for one
// byte of each secret, the one least common in the JSON of a server's answers, and compared only
// where that byte stands; escapes are looked at only where a backslash stands, and only where it
// escapes a character of a secret. A text without secrets so costs a small part of a pass over it.
class secret_mask final {
public:
    static constexpr std::string_view MASK = "********";

    // The bytes [begin, end) of a text.
    struct span {
        std::size_t begin;
        std::size_t end;
    };

    secret_mask() = default;
    // Empty secrets are ignored.
    explicit secret_mask(const std::vector<std::string>& secrets);

    // Appends text to out with every place that holds a secret masked; places that overlap or
    // touch become one mask. A place that lies wholly inside one of `kept` (the caller's own
    // values in the text) is left as it is. The masked text is built up to max_bytes only: a
    // longer one is cut there as cut_text cuts (text_cut.hpp), so a short secret in a long text
    // cannot make it grow beyond the limit. True when the text holds a secret outside `kept`,
    // also beyond the cut.
    bool append_masked(std::string& out, std::string_view text, std::size_t max_bytes,
                       std::span<const span> kept = {}) const;
    // The same in place; text is not touched when it holds no secret and is within max_bytes.
    bool apply(std::string& text, std::size_t max_bytes, std::span<const span> kept = {}) const;
    // Whether text holds a secret.
    bool finds(std::string_view text) const;

    bool empty() const noexcept { return forms.empty(); }

private:
    // A secret's bytes in `texts`, and the index among them of the byte the scan looks for.
    struct form {
        std::uint32_t begin;
        std::uint32_t size;
        std::uint32_t anchor;
    };

    void add(const std::string& text);
    std::string_view text_of(const form& f) const { return std::string_view(texts).substr(f.begin, f.size); }
    // Every place whose first byte lies in [from, to), unordered; stops at the first when first_only
    // is set. A match that holds an escape is found from its first escape; has_backslash tells
    // whether the text holds any.
    void places_in(std::string_view text, std::size_t from, std::size_t to, bool has_backslash,
                   std::vector<span>& found, bool first_only) const;
    void literal_places(std::string_view text, std::size_t from, std::size_t to, std::vector<span>& found,
                        bool first_only) const;
    void escaped_places(std::string_view text, std::size_t from, std::size_t to, std::vector<span>& found,
                        bool first_only) const;
    bool decoded_places(std::string_view text, span region, std::size_t from, std::size_t to, std::vector<span>& found,
                        bool first_only) const;

    // Every secret's bytes one after the other: a sensor keeps its mask for its life, so it is
    // held in one block.
    std::string texts;
    std::vector<form> forms;
    // The bytes the scan looks for, each once.
    std::string anchors;
    // The ASCII characters the secrets hold: an escape of any other one starts no match.
    std::uint64_t ascii_held[2] = {0, 0};
    bool holds_non_ascii = false;
    // The furthest a secret's anchor stands from its start, and the most bytes a secret takes
    // with every character escaped.
    std::size_t furthest_anchor = 0;
    std::size_t reach = 0;
};

}  // namespace tarvolin::monitoring_modules::libstringutils
