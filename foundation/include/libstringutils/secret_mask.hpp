#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::monitoring_modules::libstringutils {

// Hides a few secrets in texts that are about to be shown (log lines, error messages): every
// place that holds one of them, as it stands or as a JSON string holds it (a quote, a backslash
// or a control character escaped, a slash also as "\/"), becomes "********". The text is read
// with memchr for one byte of each secret, the one least common in the JSON of a server's
// answers, and compared only where that byte stands: a text without secrets costs a small part
// of a pass over it.
class secret_mask final {
public:
    static constexpr std::string_view MASK = "********";

    secret_mask() = default;
    // Empty secrets are ignored.
    explicit secret_mask(const std::vector<std::string>& secrets);

    // Masks every place in text that holds a secret; places that overlap or touch become one
    // mask. True when anything was masked; text is not touched otherwise.
    bool apply(std::string& text) const;
    // Whether apply would mask anything in text.
    bool finds(std::string_view text) const;

    bool empty() const noexcept { return forms.empty(); }

private:
    struct place {
        std::size_t begin;
        std::size_t end;
    };
    // A form's bytes in `texts`, and the index among them of the byte the scan looks for.
    struct form {
        std::uint32_t begin;
        std::uint32_t size;
        std::uint32_t anchor;
    };

    void add(const std::string& text);
    std::string_view text_of(const form& f) const { return std::string_view(texts).substr(f.begin, f.size); }
    // Every place of every form, ordered by start; stops at the first when first_only is set.
    std::vector<place> places_in(std::string_view text, bool first_only) const;

    // Every form's bytes one after the other: a sensor keeps its mask for its life, so it is
    // held in one block.
    std::string texts;
    std::vector<form> forms;
    // The bytes the scan looks for, each once.
    std::string anchors;
};

}  // namespace tarvolin::monitoring_modules::libstringutils
