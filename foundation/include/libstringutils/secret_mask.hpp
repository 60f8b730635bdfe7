#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::monitoring_modules::libstringutils {

// Hides a few secrets in texts that are about to be shown (log lines, error messages): every
// place that holds one of them, as it stands or as a JSON string holds it (a quote, a backslash
// or a control character escaped, a slash also as "\/"), becomes "********". A text is scanned
// once for all of them, and most of it is skipped: the scan looks at about one byte in as many
// as the shortest secret is long.
class secret_mask final {
public:
    static constexpr std::string_view MASK = "********";

    secret_mask() = default;
    // Empty secrets are ignored.
    explicit secret_mask(const std::vector<std::string>& secrets);

    // Masks every place in text that holds a secret; places that overlap or touch become one
    // mask. True
    // when anything was masked; text is not touched otherwise.
    bool apply(std::string& text) const;
    // Whether apply would mask anything in text.
    bool finds(std::string_view text) const;

    bool empty() const noexcept { return forms.empty(); }

private:
    struct place {
        std::size_t begin;
        std::size_t end;
    };

    void add(std::string form);
    // Every place of every form, ordered by start; stops at the first when first_only is set.
    std::vector<place> places_in(std::string_view text, bool first_only) const;

    std::vector<std::string> forms;
    std::size_t shortest = 0;
    // How far the scan may move on when the byte at the end of its window is this one.
    std::array<std::size_t, 256> skip{};
    // Whether some form has this byte at the end of its first `shortest` bytes.
    std::array<bool, 256> ends_window{};
};

}  // namespace tarvolin::monitoring_modules::libstringutils
