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
// \uXXXX in either case, or a surrogate pair beyond U+FFFF. A text is read once, as a JSON reader
// reads it, so that the cost is linear in the text for any secret and any text. The reading skips
// with memchr to one byte of each secret, the one least common in the JSON of a server's answers,
// and to the escapes of characters that a secret holds: a text without secrets so costs a small
// part of a pass over it.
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
    // The places that append_masked masks, in order.
    std::vector<span> places(std::string_view text) const;

    bool empty() const noexcept { return forms.empty(); }

private:
    template <class OnPlace>
    class reader;

    // A secret's bytes in `texts`, and the index among them of the byte the scan looks for.
    struct form {
        std::uint32_t begin;
        std::uint32_t size;
        std::uint32_t anchor;
    };

    void add(const std::string& text);

    // Every secret's bytes one after the other, and the Knuth-Morris-Pratt failure function of
    // each at the same offsets: a sensor keeps its mask for its life, so it is held in two blocks.
    std::string texts;
    std::vector<std::uint32_t> failures;
    std::vector<form> forms;
    // The bytes the scan looks for, each once.
    std::string anchors;
    // The ASCII characters the secrets hold: an escape of any other one starts no match.
    std::uint64_t ascii_held[2] = {0, 0};
    bool holds_non_ascii = false;
    std::size_t longest = 0;
};

}  // namespace tarvolin::monitoring_modules::libstringutils
