#include <libstringutils/json_text.hpp>

namespace tarvolin::monitoring_modules::libstringutils {

namespace {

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
