#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvolin::monitoring_modules::libstringutils {

// The most bytes of an outside text (a path, a URL, a header line, a value or body excerpt) that
// an error or log text quotes: a hostile server or settings block would otherwise make messages
// as large as what it sent.
inline constexpr std::size_t MAX_QUOTED_TEXT_BYTES = 4096;
inline constexpr std::string_view CUT_MARK = "... (cut)";

// The text itself when it has at most max_bytes bytes; otherwise its first max_bytes bytes, less
// a UTF-8 sequence that the cut would split, followed by mark.
std::string cut_text(std::string_view text, std::size_t max_bytes = MAX_QUOTED_TEXT_BYTES,
                     std::string_view mark = CUT_MARK);
// The same cut made in text itself; true when text was longer than max_bytes.
bool cut_in_place(std::string& text, std::size_t max_bytes, std::string_view mark = CUT_MARK);

}  // namespace tarvolin::monitoring_modules::libstringutils
