#pragma once

#include <cstddef>
#include <string_view>

namespace tarvolin::monitoring_modules::libstringutils {

// The bytes of the text as a JSON string written on one line with UTF-8 kept, as messages to the
// host are written: the two quotes, '"' and '\\' and the controls escaped (\b \f \n \r \t in two
// bytes, the other controls as \u00XX), UTF-8 sequences as they are. A writer replaces a byte
// sequence that is not UTF-8 by U+FFFD; each of its bytes counts as the 3 bytes of one, so that
// the figure is exact for UTF-8 and never below what is written otherwise.
std::size_t json_string_size(std::string_view text) noexcept;

}  // namespace tarvolin::monitoring_modules::libstringutils
