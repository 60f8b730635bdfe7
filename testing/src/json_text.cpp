#include <test_peers/json_text.hpp>

#include <nlohmann/json.hpp>

#include <array>
#include <cstring>

namespace tarvolin::monitoring_modules::test_peers {

json_escape json_escape_at(std::string_view text, std::size_t at) {
    if (text[at] != '\\') {
        return {};
    }
    // Each length holds one escape only: a pair, a \uXXXX, or a backslash and one character.
    const auto unit_at = [&](std::size_t offset) {
        return text.substr(at + offset).starts_with("\\u");
    };
    for (const std::size_t length : std::array<std::size_t, 3>{12, 6, 2}) {
        if (text.size() - at < length || (length > 2 && !unit_at(0)) || (length == 12 && !unit_at(6))) {
            continue;
        }
        const auto parsed = nlohmann::json::parse("\"" + std::string(text.substr(at, length)) + "\"", nullptr, false);
        if (parsed.is_discarded()) {
            continue;
        }
        auto read = parsed.get<std::string>();
        // Twelve bytes are one escape only as a pair, which reads as one character beyond U+FFFF.
        if (length < 12 || (read.size() == 4 && static_cast<unsigned char>(read[0]) >= 0xF0)) {
            return {length, std::move(read)};
        }
    }
    return {};
}

std::string json_unescaped(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto* backslash = static_cast<const char*>(std::memchr(text.data() + at, '\\', text.size() - at));
        const std::size_t next = backslash == nullptr ? text.size() : static_cast<std::size_t>(backslash - text.data());
        decoded.append(text.substr(at, next - at));
        if (next == text.size()) {
            break;
        }
        at = next;
        const auto escape = json_escape_at(text, at);
        if (escape.length == 0) {
            decoded += '\\';
            ++at;
        } else {
            decoded += escape.read;
            at += escape.length;
        }
    }
    return decoded;
}

}  // namespace tarvolin::monitoring_modules::test_peers
