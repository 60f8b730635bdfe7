#include <libstringutils/secret_mask.hpp>
#include <libstringutils/text_cut.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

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

std::size_t saturated_sum(std::size_t a, std::size_t b) {
    return b > std::numeric_limits<std::size_t>::max() - a ? std::numeric_limits<std::size_t>::max() : a + b;
}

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

// Reads a text once, token by token as a JSON reader does: an escape, or a byte. Each secret is
// matched with its Knuth-Morris-Pratt automaton twice, in the bytes as they stand and in what the
// tokens are read as. A place found either way runs from the token of its first byte to the token
// of its last: a mask takes escapes whole, since half an escape would change how a reader reads
// the rest. Where no match is under way the reading skips to where one may begin.
template <class OnPlace>
class secret_mask::reader final {
public:
    // on_place gets every place to mask, in order, once no later place can touch it; it returns
    // false to stop the reading.
    reader(const secret_mask& mask, std::string_view text, std::span<const span> kept, OnPlace& on_place)
        : mask(mask),
          text(text),
          kept(kept),
          on_place(on_place),
          forms(mask.forms.size()),
          ring_mask(std::bit_ceil(std::min(mask.longest, text.size())) - 1),
          storage(block(2 * forms + 2 * (ring_mask + 1) + mask.anchors.size())),
          matched(storage.data(), 2 * forms),
          token_begins(matched.data() + matched.size(), 2 * (ring_mask + 1)),
          next_literal(token_begins.data() + token_begins.size(), mask.anchors.size()) {
        std::fill(matched.begin(), matched.end(), 0);
        for (std::size_t i = 0; i < next_literal.size(); ++i) {
            next_literal[i] = first_literal(mask.anchors[i], 0);
        }
        find_escape(0);
    }

    void read() {
        for (std::size_t at = 0; !stopped && at < text.size();) {
            if (std::all_of(matched.begin(), matched.end(), [](std::size_t m) { return m == 0; })) {
                at = next_start(at);
                settle(at);
                if (at == text.size()) {
                    break;
                }
            }
            at = read_token(at);
            if (pending.size() - settled > 1) {
                settle(earliest_start(at));
            }
        }
        settle(std::numeric_limits<std::size_t>::max());
    }

private:
    // Most texts (header values, a body with a few secrets) need no more than a block on the stack.
    std::span<std::size_t> block(std::size_t size) {
        if (size <= small_block.size()) {
            return {small_block.data(), size};
        }
        large_block.resize(size);
        return large_block;
    }

    std::size_t find(char byte, std::size_t from) const {
        if (from >= text.size()) {
            return text.size();
        }
        const auto* hit = static_cast<const char*>(std::memchr(text.data() + from, byte, text.size() - from));
        return hit == nullptr ? text.size() : static_cast<std::size_t>(hit - text.data());
    }

    // The first escape from `from` on, which must begin a token; a backslash that escapes
    // nothing is a byte like any other.
    void find_escape(std::size_t from) {
        escape_held = false;
        for (escape_begin = find('\\', from); escape_begin < text.size(); escape_begin = find('\\', escape_begin + 1)) {
            const auto escape = escape_at(text, escape_begin);
            if (escape.length != 0) {
                escape_end = escape_begin + escape.length;
                escape_held = escape.point < 128 ? (mask.ascii_held[escape.point >> 6] >> (escape.point & 63) & 1) != 0
                                                 : mask.holds_non_ascii;
                return;
            }
        }
    }

    // Where a secret as it stands may begin from `from` on, found from the next byte of the anchor
    // that the bytes around it match.
    std::size_t first_literal(char anchor, std::size_t from) const {
        for (std::size_t hit = find(anchor, from); hit < text.size(); hit = find(anchor, hit + 1)) {
            std::size_t first = text.size();
            for (const auto& f : mask.forms) {
                const std::size_t begin = hit - std::min<std::size_t>(hit, f.anchor);
                if (mask.texts[f.begin + f.anchor] != anchor || hit < f.anchor || begin < from ||
                    text.size() - begin < f.size) {
                    continue;
                }
                // A few bytes tell most places apart; the automaton reads the rest.
                const std::size_t low = f.anchor - std::min<std::size_t>(f.anchor, 3);
                const std::size_t high = std::min<std::size_t>(f.size, low + 8);
                if (std::memcmp(text.data() + begin + low, mask.texts.data() + f.begin + low, high - low) == 0) {
                    first = std::min(first, begin);
                }
            }
            if (first < text.size()) {
                return first;
            }
        }
        return text.size();
    }

    std::size_t literal_start(std::size_t at) {
        std::size_t start = text.size();
        for (std::size_t i = 0; i < next_literal.size(); ++i) {
            if (next_literal[i] < at) {
                next_literal[i] = first_literal(mask.anchors[i], at);
            }
            start = std::min(start, next_literal[i]);
        }
        return start;
    }

    // The first token from `at` on where a place may begin, no match being under way at `at`. A
    // secret read across escapes holds an escape of one of its characters, and is read as it
    // stands up to its first one; no secret is read across an escape of another character.
    std::size_t next_start(std::size_t at) {
        for (;;) {
            if (escape_begin < at) {
                find_escape(at);
            }
            std::size_t start = literal_start(at);
            if (escape_held) {
                start = std::min(start, escape_begin - std::min(escape_begin, mask.longest - 1));
            }
            if (start <= at) {
                return at;
            }
            if (escape_begin >= start) {
                return start;
            }
            // An escape of another character before that: the start lies beyond it, or in it.
            if (start < escape_end) {
                return escape_begin;
            }
            at = escape_end;
        }
    }

    std::size_t& raw_token_begin(std::size_t byte) { return token_begins[byte & ring_mask]; }
    std::size_t& decoded_token_begin(std::size_t byte) { return token_begins[ring_mask + 1 + (byte & ring_mask)]; }

    // Reads the token at `at` and returns its end.
    std::size_t read_token(std::size_t at) {
        std::array<char, 4> decoded{text[at]};
        std::size_t decoded_size = 1;
        std::size_t end = at + 1;
        if (text[at] == '\\') {
            const auto escape = escape_at(text, at);
            if (escape.length != 0) {
                decoded_size = utf8_bytes(escape.point, decoded);
                end = at + escape.length;
            }
        }
        for (std::size_t byte = at; byte < end; ++byte) {
            raw_token_begin(byte) = at;
            step(0, text[byte], end, [&](std::size_t size) { return raw_token_begin(byte + 1 - size); });
        }
        if (decoded_size == 0) {
            // A lone surrogate, which a reader takes for no character of a secret.
            std::fill(matched.begin() + static_cast<std::ptrdiff_t>(forms), matched.end(), 0);
        }
        for (std::size_t k = 0; k < decoded_size; ++k) {
            decoded_token_begin(decoded_bytes++) = at;
            step(forms, decoded[k], end, [&](std::size_t size) { return decoded_token_begin(decoded_bytes - size); });
        }
        return end;
    }

    // One byte more for every secret's automaton of one reading; a match ends with the token.
    template <class BeginOf>
    void step(std::size_t reading, char c, std::size_t end, const BeginOf& begin_of) {
        for (std::size_t f = 0; f < forms; ++f) {
            const form& secret = mask.forms[f];
            const char* bytes = mask.texts.data() + secret.begin;
            const std::uint32_t* failure = mask.failures.data() + secret.begin;
            std::size_t& state = matched[reading + f];
            while (state > 0 && bytes[state] != c) {
                state = failure[state - 1];
            }
            if (bytes[state] == c && ++state == secret.size) {
                add({begin_of(state), end});
                state = failure[state - 1];
            }
        }
    }

    // Places that overlap or touch become one; they end in order, but a longer one may begin
    // before those found just before it.
    void add(span place) {
        if (std::any_of(kept.begin(), kept.end(),
                        [&](const span& own) { return own.begin <= place.begin && place.end <= own.end; })) {
            return;
        }
        while (pending.size() > settled && pending.back().end >= place.begin) {
            place.begin = std::min(place.begin, pending.back().begin);
            place.end = std::max(place.end, pending.back().end);
            pending.pop_back();
        }
        pending.push_back(place);
    }

    // The token where the earliest match under way begins: no place found later begins before it.
    std::size_t earliest_start(std::size_t at) {
        std::size_t earliest = at;
        for (std::size_t f = 0; f < forms; ++f) {
            if (matched[f] > 0) {
                earliest = std::min(earliest, raw_token_begin(at - matched[f]));
            }
            if (matched[forms + f] > 0) {
                earliest = std::min(earliest, decoded_token_begin(decoded_bytes - matched[forms + f]));
            }
        }
        return earliest;
    }

    // Hands on the places that end before `limit`.
    void settle(std::size_t limit) {
        for (; !stopped && settled < pending.size() && pending[settled].end < limit; ++settled) {
            stopped = !on_place(pending[settled]);
        }
        if (settled == pending.size()) {
            pending.clear();
            settled = 0;
        } else if (settled > 64 && 2 * settled > pending.size()) {
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(settled));
            settled = 0;
        }
    }

    const secret_mask& mask;
    std::string_view text;
    std::span<const span> kept;
    OnPlace& on_place;
    bool stopped = false;
    const std::size_t forms;
    std::size_t ring_mask;
    // What follows, in one block.
    std::array<std::size_t, 256> small_block;
    std::vector<std::size_t> large_block;
    std::span<std::size_t> storage;
    // How many bytes of each secret the reading as it stands, then the decoded one, has matched.
    std::span<std::size_t> matched;
    // Where the token of each of the last bytes read began, as they stand and decoded, enough for
    // the longest secret.
    std::span<std::size_t> token_begins;
    std::size_t decoded_bytes = 0;
    // Where a secret as it stands may next begin, for each anchor; the next escape, and whether a
    // secret holds its character.
    std::span<std::size_t> next_literal;
    std::size_t escape_begin = 0;
    std::size_t escape_end = 0;
    bool escape_held = false;
    // Places found, those before `settled` handed on.
    std::vector<span> pending;
    std::size_t settled = 0;
};

secret_mask::secret_mask(const std::vector<std::string>& secrets) {
    std::size_t bytes = 0;
    for (const auto& secret : secrets) {
        bytes += secret.size();
    }
    texts.reserve(bytes);
    failures.reserve(bytes);
    forms.reserve(secrets.size());
    for (const auto& secret : secrets) {
        if (!secret.empty()) {
            add(secret);
        }
    }
    // Exact already, unless secrets were empty or repeated.
    texts.shrink_to_fit();
    failures.shrink_to_fit();
    forms.shrink_to_fit();
}

void secret_mask::add(const std::string& text) {
    if (std::any_of(forms.begin(), forms.end(),
                    [&](const form& known) { return std::string_view(texts).substr(known.begin, known.size) == text; })) {
        return;
    }
    const std::size_t begin = texts.size();
    texts += text;
    failures.resize(texts.size());
    std::uint32_t* failure = failures.data() + begin;
    failure[0] = 0;
    for (std::uint32_t i = 1, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != text[k]) {
            k = failure[k - 1];
        }
        k += text[i] == text[k] ? 1 : 0;
        failure[i] = k;
    }
    const auto anchor = static_cast<std::uint32_t>(rarest_byte(text));
    if (anchors.find(text[anchor]) == std::string::npos) {
        anchors += text[anchor];
    }
    forms.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(text.size()), anchor});
    for (std::size_t i = 0; i < text.size();) {
        const auto c = character_at(text, i);
        if (c.point < 128) {
            ascii_held[c.point >> 6] |= std::uint64_t{1} << (c.point & 63);
        } else {
            holds_non_ascii = true;
        }
        i += c.length;
    }
    longest = std::max(longest, text.size());
}

bool secret_mask::finds(std::string_view text) const {
    bool found = false;
    const auto first = [&](span) {
        found = true;
        return false;
    };
    if (!forms.empty()) {
        reader<decltype(first)>(*this, text, {}, first).read();
    }
    return found;
}

std::vector<secret_mask::span> secret_mask::places(std::string_view text) const {
    std::vector<span> found;
    const auto keep = [&](span place) {
        found.push_back(place);
        return true;
    };
    if (!forms.empty()) {
        reader<decltype(keep)>(*this, text, {}, keep).read();
    }
    return found;
}

bool secret_mask::append_masked(std::string& out, std::string_view text, std::size_t max_bytes,
                                std::span<const span> kept) const {
    limited_writer writer(out, max_bytes, text.size());
    bool masked = false;
    bool cut = false;
    std::size_t written = 0;
    // Once the text is cut it is known to hold a secret: nothing more to read.
    const auto write = [&](span place) {
        masked = true;
        cut = !writer.write(text.substr(written, place.begin - written)) || !writer.write(MASK);
        written = place.end;
        return !cut;
    };
    if (!forms.empty()) {
        reader<decltype(write)>(*this, text, kept, write).read();
    }
    if (!cut) {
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
