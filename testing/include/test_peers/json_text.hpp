#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvolin::monitoring_modules::test_peers {

// The escape that begins at text[at], as a reader of the JSON reads it: the longest of a surrogate
// pair, a \uXXXX in either case and a short escape that nlohmann reads, and its text; length 0
// where none begins there.
struct json_escape {
    std::size_t length = 0;
    std::string read;
};
json_escape json_escape_at(std::string_view text, std::size_t at);

// The text with every JSON escape in it decoded, as a reader of the JSON would read it (\uXXXX in
// either case, surrogate pairs, the short escapes); every other byte is kept. A test that looks for
// a secret in what the module shows looks in this too, so that no escaped form of it goes unseen.
std::string json_unescaped(std::string_view text);

}  // namespace tarvolin::monitoring_modules::test_peers
