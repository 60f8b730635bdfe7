/*
 * Shortens text that is over a byte limit and ends it with a mark, as a new string or in place,
 * with both ways sharing one cut point. The mark comes on top of max_bytes, so a cut text can
 * exceed the limit.
 */
#include <libstringutils/text_cut.hpp>

namespace tarvolin::monitoring_modules::libstringutils {

namespace {

bool is_continuation_byte(char c) noexcept {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where a text longer than max_bytes is cut: before the UTF-8 sequence that byte max_bytes
// continues.
std::size_t cut_point(std::string_view text, std::size_t max_bytes) noexcept {
    std::size_t end = max_bytes;
    // Reading text[end] at max_bytes needs text.size() > max_bytes, which both callers have
    // checked. For "a\xE2\x82\xAC" and a limit of 3, end steps from 3 over two continuation bytes
    // to 1, leaving "a".
    while (end > 0 && is_continuation_byte(text[end])) {
        --end;
    }
    return end;
}

}  // namespace

std::string cut_text(std::string_view text, std::size_t max_bytes, std::string_view mark) {
    if (text.size() <= max_bytes) {
        return std::string(text);
    }
    const std::size_t end = cut_point(text, max_bytes);
    std::string cut;
    cut.reserve(end + mark.size());
    cut.append(text.substr(0, end)).append(mark);
    return cut;
}

bool cut_in_place(std::string& text, std::size_t max_bytes, std::string_view mark) {
    if (text.size() <= max_bytes) {
        return false;
    }
    text.resize(cut_point(text, max_bytes));
    text.append(mark);
    return true;
}

}  // namespace tarvolin::monitoring_modules::libstringutils
