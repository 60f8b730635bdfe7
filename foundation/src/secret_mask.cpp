#include <libstringutils/secret_mask.hpp>
#include <libstringutils/text_cut.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace tarvolin::monitoring_modules::libstringutils {

namespace {

constexpr auto npos = std::string_view::npos;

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

// A character of a secret, or the one an escape stands for, and its length in the text. A byte of
// a secret that begins no valid UTF-8 sequence stands for itself, as a value beyond Unicode that
// no escape gives.
struct character {
    char32_t point;
    std::size_t length;
};
constexpr char32_t RAW_BYTE = 0x110000;

character character_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    const character raw{RAW_BYTE + lead, 1};
    const std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || text.size() - at < length) {
        return raw;
    }
    char32_t point = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            return raw;
        }
        point = (point << 6) | (next & 0x3F);
    }
    constexpr std::array<char32_t, 5> shortest{0, 0, 0x80, 0x800, 0x10000};
    if (point < shortest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return raw;
    }
    return {point, length};
}

// The value of the four hex digits at text[at], either case; -1 where there are none.
long hex_unit(std::string_view text, std::size_t at) {
    if (at > text.size() || text.size() - at < 4) {
        return -1;
    }
    long unit = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
        const char c = text[k];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return -1;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

// The character that the escape at text[at] (a backslash) stands for, and the escape's length;
// length 0 where the backslash begins none. A lone surrogate stands for its own value, which no
// character of a secret has.
character escape_at(std::string_view text, std::size_t at) {
    if (text.size() - at < 2) {
        return {0, 0};
    }
    switch (text[at + 1]) {
    case '"':
    case '\\':
    case '/':
        return {static_cast<char32_t>(text[at + 1]), 2};
    case 'b':
        return {'\b', 2};
    case 'f':
        return {'\f', 2};
    case 'n':
        return {'\n', 2};
    case 'r':
        return {'\r', 2};
    case 't':
        return {'\t', 2};
    case 'u':
        break;
    default:
        return {0, 0};
    }
    const long unit = hex_unit(text, at + 2);
    if (unit < 0) {
        return {0, 0};
    }
    if (unit >= 0xD800 && unit <= 0xDBFF && text.substr(at + 6).starts_with("\\u")) {
        const long low = hex_unit(text, at + 8);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            return {static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)), 12};
        }
    }
    return {static_cast<char32_t>(unit), 6};
}

bool holds_at(std::string_view text, std::size_t at, std::string_view piece) {
    return at <= text.size() && text.size() - at >= piece.size() &&
           std::memcmp(text.data() + at, piece.data(), piece.size()) == 0;
}

// The end of the place that holds secret from its byte `from` on, read from text[at] on: each
// character either as it stands or as an escape of it. npos where the text holds none there.
std::size_t match_end(std::string_view text, std::size_t at, std::string_view secret, std::size_t from) {
    for (std::size_t i = from; i < secret.size();) {
        const auto c = character_at(secret, i);
        if (at < text.size() && text[at] == '\\') {
            const auto escape = escape_at(text, at);
            if (escape.length != 0 && escape.point == c.point) {
                at += escape.length;
                i += c.length;
                continue;
            }
        }
        if (!holds_at(text, at, secret.substr(i, c.length))) {
            return npos;
        }
        at += c.length;
        i += c.length;
    }
    return at;
}

std::size_t saturated_sum(std::size_t a, std::size_t b) {
    return b > std::numeric_limits<std::size_t>::max() - a ? std::numeric_limits<std::size_t>::max() : a + b;
}

// Places are looked for and written a piece of the text at a time, so that what they take stays
// small however many there are.
constexpr std::size_t PIECE_BYTES = 65536;

// std::string::reserve grows a string at least twofold; this gives it the capacity asked for.
void reserve_exactly(std::string& text, std::size_t capacity) {
    if (capacity <= text.capacity()) {
        return;
    }
    std::string grown;
    grown.reserve(capacity);
    grown.append(text);
    text.swap(grown);
}

// Appends to out up to `limit` bytes of it in all, then cuts there; false once it has cut.
class limited_writer final {
public:
    limited_writer(std::string& out, std::size_t max_bytes, std::size_t expected)
        : out(out), limit(saturated_sum(out.size(), max_bytes)) {
        reserve_exactly(out, std::min(saturated_sum(out.size(), std::min(expected, max_bytes)), room()));
    }

    bool write(std::string_view piece) {
        if (piece.size() <= limit - out.size()) {
            if (out.capacity() - out.size() < piece.size()) {
                reserve_exactly(out, std::min(std::max(out.capacity() * 2, out.size() + piece.size()), room()));
            }
            out.append(piece);
            return true;
        }
        // One byte beyond the limit, where cut_in_place looks for the start of a UTF-8 sequence.
        reserve_exactly(out, room());
        out.append(piece.substr(0, limit - out.size() + 1));
        cut_in_place(out, limit);
        return false;
    }

private:
    // Never more than the cut text needs, so that a text that grows does not double beyond it.
    std::size_t room() const { return saturated_sum(limit, CUT_MARK.size() + 1); }

    std::string& out;
    std::size_t limit;
};

}  // namespace

secret_mask::secret_mask(const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) {
        if (!secret.empty()) {
            add(secret);
        }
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
    longest = std::max(longest, text.size());
    furthest_anchor = std::max(furthest_anchor, anchor);
    for (std::size_t i = 0; i < text.size();) {
        const auto c = character_at(text, i);
        if (c.point < 128) {
            ascii_held[c.point >> 6] |= std::uint64_t{1} << (c.point & 63);
        } else {
            holds_non_ascii = true;
        }
        i += c.length;
    }
}

void secret_mask::literal_places(std::string_view text, std::size_t from, std::size_t to, std::vector<span>& found,
                                 bool first_only) const {
    const char* const start = text.data();
    const std::size_t end = std::min(text.size(), saturated_sum(to, furthest_anchor));
    for (const char anchor : anchors) {
        for (std::size_t next = from; next < end;) {
            const auto* hit = static_cast<const char*>(std::memchr(start + next, anchor, end - next));
            if (hit == nullptr) {
                break;
            }
            const auto at = static_cast<std::size_t>(hit - start);
            for (const auto& f : forms) {
                const auto secret = text_of(f);
                if (secret[f.anchor] != anchor || at < f.anchor) {
                    continue;
                }
                const std::size_t begin = at - f.anchor;
                if (begin >= from && begin < to && holds_at(text, begin, secret)) {
                    found.push_back({begin, begin + secret.size()});
                    if (first_only) {
                        return;
                    }
                }
            }
            next = at + 1;
        }
    }
}

// A place that holds an escape is found from its first one, at a backslash: the bytes before it
// stand as they are, so they are the secret's bytes up to a character that the escape stands for.
// Most backslashes of a server's JSON escape a quote or a line break, which few secrets hold.
void secret_mask::escaped_places(std::string_view text, std::size_t from, std::size_t to, std::vector<span>& found,
                                 bool first_only) const {
    const char* const start = text.data();
    const std::size_t end = std::min(text.size(), saturated_sum(to, longest));
    for (std::size_t next = from; next < end;) {
        const auto* hit = static_cast<const char*>(std::memchr(start + next, '\\', end - next));
        if (hit == nullptr) {
            break;
        }
        const auto at = static_cast<std::size_t>(hit - start);
        next = at + 1;
        const auto escape = escape_at(text, at);
        const bool held =
            escape.point < 128 ? (ascii_held[escape.point >> 6] >> (escape.point & 63) & 1) != 0 : holds_non_ascii;
        if (escape.length == 0 || !held) {
            continue;
        }
        for (const auto& f : forms) {
            const auto secret = text_of(f);
            for (std::size_t i = 0; i < secret.size();) {
                const auto c = character_at(secret, i);
                if (c.point == escape.point && at >= i && at - i >= from && at - i < to &&
                    holds_at(text, at - i, secret.substr(0, i))) {
                    const auto place_end = match_end(text, at, secret, i);
                    if (place_end != npos) {
                        found.push_back({at - i, place_end});
                        if (first_only) {
                            return;
                        }
                    }
                }
                i += c.length;
            }
        }
    }
}

void secret_mask::places_in(std::string_view text, std::size_t from, std::size_t to, bool has_backslash,
                            std::vector<span>& found, bool first_only) const {
    literal_places(text, from, to, found, first_only);
    if (has_backslash && !(first_only && !found.empty())) {
        escaped_places(text, from, to, found, first_only);
    }
}

bool secret_mask::finds(std::string_view text) const {
    if (forms.empty()) {
        return false;
    }
    std::vector<span> found;
    const bool has_backslash = std::memchr(text.data(), '\\', text.size()) != nullptr;
    places_in(text, 0, text.size(), has_backslash, found, true);
    return !found.empty();
}

bool secret_mask::append_masked(std::string& out, std::string_view text, std::size_t max_bytes,
                                std::span<const span> kept) const {
    limited_writer writer(out, max_bytes, text.size());
    if (forms.empty()) {
        writer.write(text);
        return false;
    }
    const bool has_backslash = std::memchr(text.data(), '\\', text.size()) != nullptr;
    const auto is_kept = [&](const span& place) {
        return std::any_of(kept.begin(), kept.end(),
                           [&](const span& own) { return own.begin <= place.begin && place.end <= own.end; });
    };
    // A piece is at least a few times the longest secret, so that the bytes read again at its end
    // stay few.
    const std::size_t piece = std::max(PIECE_BYTES, 4 * longest);
    std::vector<span> found;
    bool masked = false;
    bool cut = false;
    // The text up to `written` is written; `pending` is the mask to write next, which the places
    // that overlap or touch it still extend.
    std::size_t written = 0;
    std::optional<span> pending;
    const auto write_pending = [&] {
        cut = !writer.write(text.substr(written, pending->begin - written)) || !writer.write(MASK);
        written = pending->end;
    };
    for (std::size_t from = 0; from < text.size() && !(cut && masked);) {
        const std::size_t to = std::min(text.size(), saturated_sum(from, piece));
        found.clear();
        places_in(text, from, to, has_backslash, found, cut);
        std::erase_if(found, is_kept);
        masked = masked || !found.empty();
        std::sort(found.begin(), found.end(), [](const span& a, const span& b) { return a.begin < b.begin; });
        for (const auto& place : found) {
            if (cut) {
                break;
            }
            if (pending && place.begin <= pending->end) {
                pending->end = std::max(pending->end, place.end);
                continue;
            }
            if (pending) {
                write_pending();
            }
            pending = place;
        }
        // Nothing before the pending mask, or before the next piece, is masked any more.
        const std::size_t settled = pending ? pending->begin : to;
        if (!cut && settled > written) {
            cut = !writer.write(text.substr(written, settled - written));
            written = settled;
        }
        from = to;
    }
    if (!cut && pending) {
        write_pending();
    }
    if (!cut && written < text.size()) {
        writer.write(text.substr(written));
    }
    return masked;
}

bool secret_mask::apply(std::string& text, std::size_t max_bytes, std::span<const span> kept) const {
    if (forms.empty()) {
        cut_in_place(text, max_bytes);
        return false;
    }
    std::string masked;
    const bool found = append_masked(masked, text, max_bytes, kept);
    if (found || masked.size() != text.size()) {
        text = std::move(masked);
    }
    return found;
}

}  // namespace tarvolin::monitoring_modules::libstringutils
