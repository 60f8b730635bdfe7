/*
 * Converts between UTF-8 bytes and code points. Decoding is strict and reports failure as an empty
 * optional; the validity scan is built on it. Appending and counting do no checks and rely on the
 * caller for valid input.
 */
#include "utf8.hpp"

namespace tarvolin::monitoring_modules::libjsonparser::utf8 {

std::optional<decoded> decode(std::string_view text, std::size_t position) noexcept {
    if (position >= text.size()) {
        return std::nullopt;
    }
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(position);
    if (lead < 0x80) {
        return decoded{lead, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // The high bits of the lead byte give the length, the low bits the first part of the value.
    // The minimum is the smallest value that needs this length: 0xC3 gives length 2, value 3 and
    // minimum 0x80.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
        return std::nullopt;
    }
    // The subtraction cannot wrap, since position is below the size here.
    if (text.size() - position < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(position + i);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: C3 A9 gives (3 << 6) | 0x29, which is 0xE9.
        value = (value << 6) | (next & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return decoded{value, length};
}

std::size_t find_invalid(std::string_view text) noexcept {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto next = decode(text, at);
        if (!next) {
            return at;
        }
        // The length is at least 1, so the loop always advances.
        at += next->length;
    }
    return std::string_view::npos;
}

// The code point must be a scalar value, as nothing is checked here. U+20AC takes the three-byte
// branch and becomes E2 82 AC.
void append(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

std::size_t count_code_points(std::string_view text) noexcept {
    std::size_t count = 0;
    for (const char c : text) {
        // Counts the bytes that are not continuation bytes, one for each sequence: C3 A9 61 counts
        // as 2.
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

}  // namespace tarvolin::monitoring_modules::libjsonparser::utf8
