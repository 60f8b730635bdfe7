#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvolin::monitoring_modules::libjsonparser {

// Deeper documents are refused: nlohmann copies and compares values recursively, so an
// unbounded nesting would exhaust the stack later.
inline constexpr std::size_t max_nesting_depth = 1024;

// Documents that would hold more (parsed_size_of) are refused as they are read, before the memory
// is taken: a document can hold some 28 times its text ("[{},{},...]"), and a body may have
// 32 MiB. 107 times the largest resource of the real trees (625,024 bytes, from a text of 226 KB).
inline constexpr std::size_t max_parsed_size = 64 * 1024 * 1024;

// The most bytes of the token read last that the reader's message quotes; a longer one is cut and
// followed by "...".
inline constexpr std::size_t max_excerpt_length = 40;

// A document and the bytes it holds (parsed_size_of).
struct parsed_document {
    nlohmann::json value;
    std::size_t size = 0;
};

// Reads one JSON text (RFC 8259, nothing after it). Integral numbers beyond 64 bits, of any
// length, become big integers (json_value.hpp), other numbers beyond the range of a double big
// decimals; one too small for a double reads as the double nlohmann makes of it (1e-400 as 0).
// Raises exceptions::parse_error with the reader's message, which quotes at most a short excerpt
// of the text, or with the limit that the document passes.
parsed_document read_json_document(const std::string& text);
nlohmann::json parse_json_document(const std::string& text);

// The bytes of a text from `begin` to `end`.
struct text_span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Where read_json_document fails on a token of the text: the bytes of the token its message quotes
// as read last ("last read: '...'", "number overflow parsing '...'"), before that is cut, found as
// the reader finds them (a number beyond a double's range does not stop it). nullopt where the text
// reads, or fails at a limit rather than on a token.
std::optional<text_span> failed_token(const std::string& text);

// Bytes of a text as the reader's message quotes them: a control character as <U+XXXX>.
std::string quoted_token(std::string_view bytes);

// The bytes a document holds in memory: its values, what strings, arrays and objects hold on the
// heap and the allocator's share of each block (glibc's malloc, 64-bit), found by walking it.
// For a document read from text it equals the size read_json_document gives.
std::size_t parsed_size_of(const nlohmann::json& document);

}  // namespace tarvolin::monitoring_modules::libjsonparser
