/*
 * Converts bytes to Base64 text and back, taking three bytes or four characters per step. The
 * netlib functions do the work, report through a bool and fill the caller's string; encode and
 * decode wrap them, returning the text and turning false into an exception. Both directions rest
 * on one alphabet, from which the decoding table is computed at compile time. Input and output
 * must be different strings, because output is cleared before input is read.
 */
#include <libbase64/base64.hpp>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace tarvolin::monitoring_modules {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Cannot clash with a decoded value, since those end at 63.
constexpr std::uint8_t invalid = 0xFF;

// Inverts the alphabet: each character's slot gets its position there, and every other slot stays
// invalid, "=" included, which is why the decoder tests for padding before it looks a character
// up.
constexpr std::array<std::uint8_t, 256> make_decoding_table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(invalid);
    for (std::uint8_t value = 0; value < 64; ++value) {
        table[static_cast<unsigned char>(alphabet[value])] = value;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> decoding_table = make_decoding_table();

// Indexed by unsigned char so that bytes >= 0x80 look up "invalid" instead of reading
// before the table.
std::uint8_t decode_value(char c) {
    return decoding_table[static_cast<unsigned char>(c)];
}

}  // namespace

namespace netlib {

bool base64_encode(const std::string& input, std::string& output) {
    output.clear();
    output.reserve((input.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // The sum stays on the left because size() - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < input.size(); i += 3) {
        const auto b0 = static_cast<unsigned char>(input[i]);
        const auto b1 = static_cast<unsigned char>(input[i + 1]);
        const auto b2 = static_cast<unsigned char>(input[i + 2]);
        // Regroups 24 bits as four 6-bit indexes: "Man" is 77, 97, 110, giving 19, 22, 5, 46 and
        // so "TWFu".
        output += alphabet[b0 >> 2];
        output += alphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
        output += alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)];
        output += alphabet[b2 & 0x3F];
    }
    const std::size_t rest = input.size() - i;
    // Missing low bits are filled with zeros: "M" becomes "TQ==" and "Ma" becomes "TWE=".
    if (rest == 1) {
        const auto b0 = static_cast<unsigned char>(input[i]);
        output += alphabet[b0 >> 2];
        output += alphabet[(b0 & 0x03) << 4];
        output += "==";
    } else if (rest == 2) {
        const auto b0 = static_cast<unsigned char>(input[i]);
        const auto b1 = static_cast<unsigned char>(input[i + 1]);
        output += alphabet[b0 >> 2];
        output += alphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
        output += alphabet[(b1 & 0x0F) << 2];
        output += '=';
    }
    return true;
}

bool base64_decode(const std::string& input, std::string& output) {
    output.clear();
    const std::size_t size = input.size();
    for (std::size_t i = 0; i < size; i += 4) {
        const std::uint8_t v0 = decode_value(input[i]);
        // The size test must precede the read of the second character; one character carries only
        // 6 bits, too few for a byte.
        if (v0 == invalid || i + 1 >= size) {
            return false;
        }
        const std::uint8_t v1 = decode_value(input[i + 1]);
        if (v1 == invalid) {
            return false;
        }
        // A byte is written as soon as its bits are complete, so "TQ" already yields 19 * 4 + 1 =
        // 77, "M".
        output += static_cast<char>((v0 << 2) | (v1 >> 4));

        if (i + 2 >= size) {
            break;
        }
        if (input[i + 2] == '=') {
            return true;
        }
        const std::uint8_t v2 = decode_value(input[i + 2]);
        if (v2 == invalid) {
            return false;
        }
        output += static_cast<char>(((v1 & 0x0F) << 4) | (v2 >> 2));

        if (i + 3 >= size) {
            break;
        }
        if (input[i + 3] == '=') {
            return true;
        }
        const std::uint8_t v3 = decode_value(input[i + 3]);
        if (v3 == invalid) {
            return false;
        }
        output += static_cast<char>(((v2 & 0x03) << 6) | v3);
    }
    return true;
}

}  // namespace netlib

namespace libbase64 {

std::string encode(const std::string& input) {
    std::string output;
    if (!netlib::base64_encode(input, output)) {
        throw std::runtime_error("encode base64 failed");
    }
    return output;
}

std::string decode(const std::string& input) {
    std::string output;
    // Bytes decoded before the failure are dropped with the local string.
    if (!netlib::base64_decode(input, output)) {
        throw std::runtime_error("decode base64 failed");
    }
    return output;
}

}  // namespace libbase64

}  // namespace tarvolin::monitoring_modules
