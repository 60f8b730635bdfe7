#pragma once

#include <string>
#include <string_view>

namespace tarvolin::monitoring_modules::test_peers {

// The text with every JSON escape in it decoded, as a reader of the JSON would read it (\uXXXX in
// either case, surrogate pairs, the short escapes); every other byte is kept. A test that looks for
// a secret in what the module shows looks in this too, so that no escaped form of it goes unseen.
std::string json_unescaped(std::string_view text);

}  // namespace tarvolin::monitoring_modules::test_peers
