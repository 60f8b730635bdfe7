#pragma once

#include <iterator>
#include <stdexcept>
#include <string>

namespace tarvolin::monitoring_modules::libresthelper {

namespace url::detail {

namespace netlib {

namespace detail {

// Value of one hex digit; anything that is not a hex digit counts as 0.
char letter_to_hex(char in);

template <class OutputIterator>
void encode_char(char in, OutputIterator& out) {
    const auto byte = static_cast<unsigned char>(in);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                            byte == '~' || byte == '/';
    if (unreserved) {
        *out++ = in;
        return;
    }
    constexpr const char* hex = "0123456789ABCDEF";
    *out++ = '%';
    *out++ = hex[byte >> 4];
    *out++ = hex[byte & 0x0f];
}

}  // namespace detail

// "+" becomes a blank and "%XY" the byte XY; a "%" without two characters after it throws.
template <class InputIterator, class OutputIterator>
OutputIterator decode(InputIterator first, InputIterator last, OutputIterator out) {
    while (first != last) {
        const char c = *first++;
        if (c == '+') {
            *out++ = ' ';
        } else if (c == '%') {
            if (first == last) {
                throw std::out_of_range("unexpected end of stream");
            }
            const char high = *first++;
            if (first == last) {
                throw std::out_of_range("unexpected end of stream");
            }
            const char low = *first++;
            *out++ = static_cast<char>(0x10 * detail::letter_to_hex(high) + detail::letter_to_hex(low));
        } else {
            *out++ = c;
        }
    }
    return out;
}

}  // namespace netlib

// Percent-encodes every byte except A-Z a-z 0-9 - . _ ~ and "/".
std::string encode(const std::string& text);

// Throws std::out_of_range("unexpected end of stream") for a truncated escape.
std::string decode(const std::string& text);

}  // namespace url::detail

// A URL piece and whether it is already in wire form. A raw text is percent-encoded exactly
// once, when it is joined to something or handed to the transport.
struct url_encoded_string {
    url_encoded_string() = default;
    url_encoded_string(std::string text, bool encoded) : text(std::move(text)), encoded(encoded) {}

    std::string get_url_encoded() const;

    // Leaves this value marked encoded, even when right is empty.
    url_encoded_string& operator+=(const url_encoded_string& right);

    std::string text;
    bool encoded = false;
};

url_encoded_string operator+(const url_encoded_string& left, const url_encoded_string& right);

// Orders by text alone: a raw and an encoded value with the same characters are one key.
inline bool operator<(const url_encoded_string& left, const url_encoded_string& right) {
    return left.text < right.text;
}

}  // namespace tarvolin::monitoring_modules::libresthelper
