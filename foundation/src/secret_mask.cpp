#include <libstringutils/secret_mask.hpp>

#include <algorithm>

namespace tarvolin::monitoring_modules::libstringutils {

namespace {

// The secret as the body of a JSON string: quote, backslash and control characters escaped, in
// the short forms where JSON has them and as lower-case \u00xx otherwise.
std::string json_escaped(std::string_view secret) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string escaped;
    for (const char c : secret) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                escaped += "\\\"";
                break;
            case '\\':
                escaped += "\\\\";
                break;
            case '\b':
                escaped += "\\b";
                break;
            case '\f':
                escaped += "\\f";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\t':
                escaped += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    escaped += "\\u00";
                    escaped += hex[byte >> 4];
                    escaped += hex[byte & 0x0F];
                } else {
                    escaped += c;
                }
        }
    }
    return escaped;
}

std::string with_escaped_slashes(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '/') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

}  // namespace

secret_mask::secret_mask(const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) {
        if (secret.empty()) {
            continue;
        }
        const auto escaped = json_escaped(secret);
        add(secret);
        add(escaped);
        // Some JSON writers escape every slash, and Base64 has slashes.
        add(with_escaped_slashes(escaped));
    }
    if (forms.empty()) {
        return;
    }
    // A set Horspool scan over windows as long as the shortest form: a window can hold the start
    // of a form only where its last byte stands at some place of that form's first bytes.
    skip.fill(shortest);
    for (const auto& form : forms) {
        for (std::size_t i = 0; i + 1 < shortest; ++i) {
            auto& step = skip[static_cast<unsigned char>(form[i])];
            step = std::min(step, shortest - 1 - i);
        }
        ends_window[static_cast<unsigned char>(form[shortest - 1])] = true;
    }
}

void secret_mask::add(std::string form) {
    if (std::find(forms.begin(), forms.end(), form) != forms.end()) {
        return;
    }
    shortest = forms.empty() ? form.size() : std::min(shortest, form.size());
    forms.push_back(std::move(form));
}

std::vector<secret_mask::place> secret_mask::places_in(std::string_view text, bool first_only) const {
    std::vector<place> found;
    if (forms.empty()) {
        return found;
    }
    for (std::size_t end = shortest - 1; end < text.size(); end += skip[static_cast<unsigned char>(text[end])]) {
        if (!ends_window[static_cast<unsigned char>(text[end])]) {
            continue;
        }
        const std::size_t begin = end + 1 - shortest;
        for (const auto& form : forms) {
            if (text.compare(begin, form.size(), form) == 0) {
                found.push_back({begin, begin + form.size()});
                if (first_only) {
                    return found;
                }
            }
        }
    }
    return found;
}

bool secret_mask::finds(std::string_view text) const {
    return !places_in(text, true).empty();
}

bool secret_mask::apply(std::string& text) const {
    const auto places = places_in(text, false);
    if (places.empty()) {
        return false;
    }
    std::string masked;
    masked.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t i = 0; i < places.size();) {
        const std::size_t begin = places[i].begin;
        std::size_t end = places[i].end;
        // Places are found in the order of their start; places that overlap or touch are masked
        // together, so that the mask does not tell how often a secret stood there.
        for (++i; i < places.size() && places[i].begin <= end; ++i) {
            end = std::max(end, places[i].end);
        }
        masked.append(text, copied, begin - copied).append(MASK);
        copied = end;
    }
    masked.append(text, copied);
    text = std::move(masked);
    return true;
}

}  // namespace tarvolin::monitoring_modules::libstringutils
