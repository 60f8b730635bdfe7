#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvolin::monitoring_modules::libjsonparser {

// An integral number too large for 64 bits is kept as its decimal text, and so is a number with
// a fraction or an exponent beyond the range of a double (a big decimal, "1e400"). nlohmann::json
// has no tagged string, so the text is held as a binary value of one of these subtypes; documents
// read from text hold no other binary values.
inline constexpr std::uint64_t big_integer_subtype = 0x6269676e756dU;
inline constexpr std::uint64_t big_decimal_subtype = 0x626967646563U;

nlohmann::json make_big_integer(std::string_view digits);
bool is_big_integer(const nlohmann::json& value) noexcept;
// The text as the JSON number it is.
nlohmann::json make_big_decimal(std::string_view number);
bool is_big_decimal(const nlohmann::json& value) noexcept;
// A big integer or a big decimal: a number kept as its text.
bool is_big_number(const nlohmann::json& value) noexcept;

// The characters of a string or of a big number; empty for every other value.
std::string_view string_content(const nlohmann::json& value) noexcept;

// An empty string, byte string, array or object: what a query counts as finding nothing.
bool is_empty_value(const nlohmann::json& value) noexcept;

// The text of a value: a string's own characters, a big number's text, otherwise the compact
// JSON of the value.
std::string value_text(const nlohmann::json& value);

// Compact JSON: no blanks, members in name order, doubles as nlohmann writes them, big
// numbers as bare numbers, byte strings as unpadded base64url strings.
std::string compact_json(const nlohmann::json& value);
void append_compact_json(std::string& out, const nlohmann::json& value);

}  // namespace tarvolin::monitoring_modules::libjsonparser
