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

// The bytes of a character in UTF-8; none for a lone surrogate, which no secret holds.
std::size_t utf8_bytes(char32_t point, std::array<char, 4>& bytes) {
    if (point >= 0xD800 && point <= 0xDFFF) {
        return 0;
    }
    if (point < 0x80) {
        bytes[0] = static_cast<char>(point);
        return 1;
    }
    const std::size_t length = point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
    for (std::size_t k = length - 1; k > 0; --k) {
        bytes[k] = static_cast<char>(0x80 | (point & 0x3F));
        point >>= 6;
    }
    constexpr std::array<unsigned, 5> lead{0, 0, 0xC0, 0xE0, 0xF0};
    bytes[0] = static_cast<char>(lead[length] | point);
    return length;
}

// The token of a JSON text, an escape or a byte, that holds text[at]. An escape takes at most
// twelve bytes, and from a byte that no backslash precedes the text is read in step with its own
// escapes before it reaches at.
secret_mask::span token_around(std::string_view text, std::size_t at) {
    std::size_t begin = at - std::min<std::size_t>(at, 11);
    while (begin > 0 && text[begin - 1] == '\\') {
        --begin;
    }
    for (;;) {
        const std::size_t length = text[begin] == '\\' ? std::max<std::size_t>(escape_at(text, begin).length, 1) : 1;
        if (begin + length > at) {
            return {begin, begin + length};
        }
        begin += length;
    }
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
    furthest_anchor = std::max(furthest_anchor, anchor);
    // Written escaped, a character takes at most six bytes, twelve beyond U+FFFF.
    std::size_t escaped_bytes = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = character_at(text, i);
        if (c.point < 128) {
            ascii_held[c.point >> 6] |= std::uint64_t{1} << (c.point & 63);
        } else {
            holds_non_ascii = true;
        }
        escaped_bytes += c.point >= RAW_BYTE ? 1 : c.point > 0xFFFF ? 12 : 6;
        i += c.length;
    }
    reach = std::max(reach, escaped_bytes);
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

// A place that holds an escape is found by reading the text as a JSON reader does, every escape
// decoded, around each backslash that escapes a character a secret holds: such a place lies
// within `reach` bytes of each of its escapes. Most backslashes of a server's JSON escape a quote
// or a line break, which few secrets hold, and cost no more than that look. Each region is read
// once per secret with the Knuth-Morris-Pratt automaton, so that a text cannot make the search
// compare a long secret again at every place.
void secret_mask::escaped_places(std::string_view text, std::size_t from, std::size_t to, std::vector<span>& found,
                                 bool first_only) const {
    const char* const start = text.data();
    const std::size_t end = std::min(text.size(), saturated_sum(to, reach));
    std::optional<span> region;
    const auto read_region = [&] {
        return region && decoded_places(text, *region, from, to, found, first_only) && first_only;
    };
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
        const std::size_t region_end = std::min(text.size(), saturated_sum(at, reach));
        if (region && at - std::min(at, reach) <= region->end) {
            region->end = region_end;
            continue;
        }
        if (read_region()) {
            return;
        }
        // Read from a byte that no backslash precedes: there the reading is in step with the
        // text's own escapes, or gets so before any that holds a character of a secret.
        std::size_t region_begin = at - std::min(at, reach);
        while (region_begin > 0 && text[region_begin - 1] == '\\') {
            --region_begin;
        }
        region = span{region_begin, region_end};
    }
    read_region();
}

// The places of the region's text as a JSON reader reads it whose first byte lies in [from, to);
// true when it found one.
bool secret_mask::decoded_places(std::string_view text, span region, std::size_t from, std::size_t to,
                                 std::vector<span>& found, bool first_only) const {
    bool any = false;
    std::vector<std::uint32_t> failure;
    // Where the token of each of the last decoded bytes begins in the text, one for each byte of
    // the secret.
    std::vector<std::size_t> token_of;
    for (const auto& f : forms) {
        const auto secret = text_of(f);
        const std::size_t size = secret.size();
        failure.assign(size, 0);
        for (std::size_t i = 1, k = 0; i < size; ++i) {
            while (k > 0 && secret[i] != secret[k]) {
                k = failure[k - 1];
            }
            k += secret[i] == secret[k] ? 1 : 0;
            failure[i] = static_cast<std::uint32_t>(k);
        }
        token_of.assign(size, 0);
        std::size_t matched = 0;
        std::size_t decoded = 0;
        for (std::size_t at = region.begin; at < region.end;) {
            std::array<char, 4> bytes{text[at]};
            std::size_t length = 1;
            std::size_t token_end = at + 1;
            if (text[at] == '\\') {
                const auto escape = escape_at(text, at);
                if (escape.length != 0) {
                    length = utf8_bytes(escape.point, bytes);
                    token_end = at + escape.length;
                    if (length == 0) {
                        matched = 0;
                    }
                }
            }
            for (std::size_t k = 0; k < length; ++k) {
                while (matched > 0 && secret[matched] != bytes[k]) {
                    matched = failure[matched - 1];
                }
                matched += secret[matched] == bytes[k] ? 1 : 0;
                token_of[decoded % size] = at;
                ++decoded;
                if (matched == size) {
                    const std::size_t begin = token_of[decoded % size];
                    if (begin >= from && begin < to) {
                        found.push_back({begin, token_end});
                        any = true;
                        if (first_only) {
                            return true;
                        }
                    }
                    matched = failure[size - 1];
                }
            }
            at = token_end;
        }
    }
    return any;
}

void secret_mask::places_in(std::string_view text, std::size_t from, std::size_t to, bool has_backslash,
                            std::vector<span>& found, bool first_only) const {
    literal_places(text, from, to, found, first_only);
    if (!has_backslash) {
        return;
    }
    // A secret as it stands may also stand across the escapes of a JSON text: its mask then takes
    // them whole, since half an escape would change how a reader reads the rest.
    for (auto& place : found) {
        place.begin = token_around(text, place.begin).begin;
        place.end = token_around(text, place.end - 1).end;
    }
    if (!(first_only && !found.empty())) {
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
    // A piece is at least a few times the longest place, so that the bytes read again at its end
    // stay few.
    const std::size_t piece = std::max(PIECE_BYTES, 4 * reach);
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
        // Nothing before the pending mask is masked any more, nor before the next piece less the
        // bytes by which a mask that takes an escape whole may begin before its piece.
        const std::size_t settled = pending ? pending->begin : to - std::min<std::size_t>(to, 11);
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
