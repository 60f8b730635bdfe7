#include <libstringutils/secret_mask.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace tarvolin::monitoring_modules::libstringutils {

namespace {

// The secret as the body of a JSON string: quote, backslash and control characters escaped, in
// the short forms where JSON has them and as lower-case \u00xx otherwise.
std::string json_escaped(std::string_view secret) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string escaped;
    for (const char c : secret) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                escaped += "\\\"";
                break;
            case '\\':
                escaped += "\\\\";
                break;
            case '\b':
                escaped += "\\b";
                break;
            case '\f':
                escaped += "\\f";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\t':
                escaped += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    escaped += "\\u00";
                    escaped += hex[byte >> 4];
                    escaped += hex[byte & 0x0F];
                } else {
                    escaped += c;
                }
        }
    }
    return escaped;
}

std::string with_escaped_slashes(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '/') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// The ASCII bytes of the Redfish mockups' JSON, the most common first (a blank is about a third
// of it, "|" one byte in three million); bytes not listed (control characters, bytes beyond
// ASCII, "~", "!", "&", ...) did not occur at all.
constexpr std::string_view BYTES_BY_FREQUENCY =
    " \"eta\no:ris,nd0p/1cmlCu2Shy.gvfPMLTE43IRADbx@{}w5-HU8NF69OB7W_#kGVZK\\[]X()$zqQYJj+=%'?|";

// Each byte's place in that list; the unlisted ones after it.
constexpr std::array<std::uint8_t, 256> FREQUENCY_RANK = [] {
    std::array<std::uint8_t, 256> rank{};
    rank.fill(static_cast<std::uint8_t>(BYTES_BY_FREQUENCY.size()));
    for (std::size_t i = 0; i < BYTES_BY_FREQUENCY.size(); ++i) {
        rank[static_cast<unsigned char>(BYTES_BY_FREQUENCY[i])] = static_cast<std::uint8_t>(i);
    }
    return rank;
}();

// The place of the secret's byte that the JSON of a server's answers holds least often.
std::size_t rarest_byte(std::string_view text) {
    const auto rank = [](char c) { return FREQUENCY_RANK[static_cast<unsigned char>(c)]; };
    std::size_t rarest = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (rank(text[i]) > rank(text[rarest])) {
            rarest = i;
        }
    }
    return rarest;
}

}  // namespace

secret_mask::secret_mask(const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) {
        if (secret.empty()) {
            continue;
        }
        const auto escaped = json_escaped(secret);
        add(secret);
        add(escaped);
        // Some JSON writers escape every slash, and Base64 has slashes.
        add(with_escaped_slashes(escaped));
    }
    texts.shrink_to_fit();
    forms.shrink_to_fit();
}

void secret_mask::add(const std::string& text) {
    if (std::any_of(forms.begin(), forms.end(), [&](const form& known) { return text_of(known) == text; })) {
        return;
    }
    const auto anchor = rarest_byte(text);
    if (anchors.find(text[anchor]) == std::string::npos) {
        anchors += text[anchor];
    }
    forms.push_back({static_cast<std::uint32_t>(texts.size()), static_cast<std::uint32_t>(text.size()),
                     static_cast<std::uint32_t>(anchor)});
    texts += text;
}

std::vector<secret_mask::place> secret_mask::places_in(std::string_view text, bool first_only) const {
    std::vector<place> found;
    for (const char anchor : anchors) {
        const char* const start = text.data();
        const char* const end = start + text.size();
        for (const char* next = start; next < end;) {
            const auto* hit = static_cast<const char*>(std::memchr(next, anchor, static_cast<std::size_t>(end - next)));
            if (hit == nullptr) {
                break;
            }
            const auto at = static_cast<std::size_t>(hit - start);
            for (const auto& f : forms) {
                const auto form_text = text_of(f);
                if (form_text[f.anchor] != anchor || at < f.anchor) {
                    continue;
                }
                const std::size_t begin = at - f.anchor;
                if (text.compare(begin, form_text.size(), form_text) == 0) {
                    found.push_back({begin, begin + form_text.size()});
                    if (first_only) {
                        return found;
                    }
                }
            }
            next = hit + 1;
        }
    }
    std::sort(found.begin(), found.end(), [](const place& a, const place& b) { return a.begin < b.begin; });
    return found;
}

bool secret_mask::finds(std::string_view text) const {
    return !places_in(text, true).empty();
}

bool secret_mask::apply(std::string& text) const {
    if (forms.empty()) {
        return false;
    }
    const auto places = places_in(text, false);
    if (places.empty()) {
        return false;
    }
    std::string masked;
    masked.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t i = 0; i < places.size();) {
        const std::size_t begin = places[i].begin;
        std::size_t end = places[i].end;
        // Places that overlap or touch are masked together, so that the mask does not tell how
        // often a secret stood there.
        for (++i; i < places.size() && places[i].begin <= end; ++i) {
            end = std::max(end, places[i].end);
        }
        masked.append(text, copied, begin - copied).append(MASK);
        copied = end;
    }
    masked.append(text, copied);
    text = std::move(masked);
    return true;
}

}  // namespace tarvolin::monitoring_modules::libstringutils
