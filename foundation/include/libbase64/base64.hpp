#pragma once

#include <string>

namespace tarvolin::monitoring_modules {

namespace netlib {

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks); always succeeds.
bool base64_encode(const std::string& input, std::string& output);

// Lenient decoding: stops with success at the first "=" in the third or fourth place of a
// group and accepts a missing padding. Returns false for any byte outside the alphabet,
// "=" in the first or second place, or a lone final character; output is then partial.
bool base64_decode(const std::string& input, std::string& output);

}  // namespace netlib

namespace libbase64 {

// Throws std::runtime_error("encode base64 failed") when the codec fails.
std::string encode(const std::string& input);

// Throws std::runtime_error("decode base64 failed") for text that is not Base64.
std::string decode(const std::string& input);

}  // namespace libbase64

}  // namespace tarvolin::monitoring_modules
