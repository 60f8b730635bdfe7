#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvolin::monitoring_modules::libjsonparser {

// An integral number too large for 64 bits is kept as its decimal text. nlohmann::json has no
// tagged string, so the text is held as a binary value of this subtype; documents read from
// text hold no other binary values.
inline constexpr std::uint64_t big_integer_subtype = 0x6269676e756dU;

nlohmann::json make_big_integer(std::string_view digits);
bool is_big_integer(const nlohmann::json& value) noexcept;

// The characters of a string or of a big integer; empty for every other value.
std::string_view string_content(const nlohmann::json& value) noexcept;

// An empty string, byte string, array or object: what a query counts as finding nothing.
bool is_empty_value(const nlohmann::json& value) noexcept;

// The text of a value: a string's own characters, a big integer's digits, otherwise the
// compact JSON of the value.
std::string value_text(const nlohmann::json& value);

// Compact JSON: no blanks, members in name order, doubles as nlohmann writes them, big
// integers as bare numbers, byte strings as unpadded base64url strings.
std::string compact_json(const nlohmann::json& value);
void append_compact_json(std::string& out, const nlohmann::json& value);

}  // namespace tarvolin::monitoring_modules::libjsonparser
