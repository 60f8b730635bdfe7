#include <libstringutils/json_text.hpp>

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvolin::monitoring_modules::libstringutils {

namespace {

// Bytes are looked at this many at a time while none needs more than itself.
constexpr std::size_t chunk = 16;

// Whether none of the chunk's bytes is a control, '"', '\\' or beyond ASCII.
bool stands_for_itself(const char* bytes) noexcept {
#if defined(__SSE2__)
    const auto v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    // Compared as signed bytes, those beyond ASCII are negative and so below 0x20 as well.
    const auto special = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    return _mm_movemask_epi8(special) == 0;
#else
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    const auto zero_bytes = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    for (std::size_t at = 0; at < chunk; at += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes + at, 8);
        if (((w & highs) | zero_bytes(w & ~(ones * 0x1F)) | zero_bytes(w ^ (ones * '"')) |
             zero_bytes(w ^ (ones * '\\'))) != 0) {
            return false;
        }
    }
    return true;
#endif
}

// Whether the last chunk's bytes stand for themselves: for a short text, the text padded with bytes
// that do, for a longer one the last chunk, reaching back over bytes already counted.
bool ends_standing_for_itself(std::string_view text) noexcept {
    if (text.size() >= chunk) {
        return stands_for_itself(text.data() + text.size() - chunk);
    }
    char padded[chunk];
    std::memset(padded, 'x', chunk);
    std::memcpy(padded, text.data(), text.size());
    return stands_for_itself(padded);
}

bool is_in(unsigned char c, unsigned char low, unsigned char high) noexcept {
    return c >= low && c <= high;
}

// The length of the UTF-8 sequence at `at` (Unicode's table of well-formed sequences: no overlong
// forms, no surrogates, nothing beyond U+10FFFF); 0 when none begins there.
std::size_t sequence_at(std::string_view text, std::size_t at) noexcept {
    const auto byte = [&](std::size_t i) -> unsigned char {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
    };
    const unsigned char lead = byte(0);
    const auto continues = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (!is_in(byte(i), 0x80, 0xBF)) {
                return false;
            }
        }
        return true;
    };
    if (is_in(lead, 0xC2, 0xDF)) {
        return continues(1, 2) ? 2 : 0;
    }
    if (is_in(lead, 0xE0, 0xEF)) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return is_in(byte(1), low, high) && continues(2, 3) ? 3 : 0;
    }
    if (is_in(lead, 0xF0, 0xF4)) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return is_in(byte(1), low, high) && continues(2, 4) ? 4 : 0;
    }
    return 0;
}

std::size_t escaped_size(unsigned char c) noexcept {
    switch (c) {
        case '"':
        case '\\':
        case '\b':
        case '\f':
        case '\n':
        case '\r':
        case '\t':
            return 2;
        default:
            return c < 0x20 ? 6 : 1;
    }
}

}  // namespace

std::size_t json_string_size(std::string_view text) noexcept {
    constexpr std::size_t replacement_size = 3;
    std::size_t size = 2;
    for (std::size_t at = 0; at < text.size();) {
        if (const auto rest = text.size() - at; rest >= chunk) {
            if (stands_for_itself(text.data() + at)) {
                size += chunk;
                at += chunk;
                continue;
            }
        } else if (ends_standing_for_itself(text)) {
            return size + rest;
        }
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            size += escaped_size(c);
            ++at;
        } else if (const auto length = sequence_at(text, at); length != 0) {
            size += length;
            at += length;
        } else {
            size += replacement_size;
            ++at;
        }
    }
    return size;
}

}  // namespace tarvolin::monitoring_modules::libstringutils
