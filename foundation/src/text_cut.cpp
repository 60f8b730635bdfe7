/*
 * Shortens long text without splitting a UTF-8 character; the mark comes on top of max_bytes.
 */
#include <libstringutils/text_cut.hpp>

namespace tarvolin::monitoring_modules::libstringutils {

namespace {

bool is_continuation_byte(char c) noexcept {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string cut_text(std::string_view text, std::size_t max_bytes, std::string_view mark) {
    if (text.size() <= max_bytes) {
        return std::string(text);
    }
    std::size_t end = max_bytes;
    // text[end] is the first byte dropped; while it continues a character, the cut moves back to
    // that character's first byte.
    while (end > 0 && is_continuation_byte(text[end])) {
        --end;
    }
    std::string cut;
    cut.reserve(end + mark.size());
    cut.append(text.substr(0, end)).append(mark);
    return cut;
}

}  // namespace tarvolin::monitoring_modules::libstringutils
