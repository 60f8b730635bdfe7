#include <test_peers/json_text.hpp>

#include <nlohmann/json.hpp>

#include <array>
#include <cstring>

namespace tarvolin::monitoring_modules::test_peers {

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
        bool escape = false;
        // A surrogate pair, a \uXXXX, a short escape: the longest that JSON reads.
        for (const std::size_t length : std::array<std::size_t, 3>{12, 6, 2}) {
            const auto parsed =
                nlohmann::json::parse("\"" + std::string(text.substr(at, length)) + "\"", nullptr, false);
            if (!parsed.is_discarded()) {
                decoded += parsed.get<std::string>();
                at += length;
                escape = true;
                break;
            }
        }
        if (!escape) {
            decoded += '\\';
            ++at;
        }
    }
    return decoded;
}

}  // namespace tarvolin::monitoring_modules::test_peers
