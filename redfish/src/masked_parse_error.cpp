#include "masked_parse_error.hpp"

#include <libjsonparser/json_document.hpp>
#include <libstringutils/text_cut.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

namespace tarvolin::monitoring_modules::redfish {

namespace {

using libstringutils::secret_mask;

// The reader's message quotes the token it read last after one of these, up to a quote.
constexpr std::array<std::string_view, 2> EXCERPT_LEADS{"last read: '", "number overflow parsing '"};

// How nlohmann quotes a byte of the token it read last: a control character as <U+XXXX>.
void append_quoted(std::string& out, char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x1F) {
        out += c;
        return;
    }
    std::array<char, 9> code{};
    std::snprintf(code.data(), code.size(), "<U+%.4X>", static_cast<unsigned>(byte));
    out += code.data();
}

// Reads a text as the document reader does, building nothing, to learn where it fails and on
// which token.
struct failure_finder final {
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(nlohmann::json::number_integer_t) { return true; }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return true; }
    bool number_float(nlohmann::json::number_float_t, const nlohmann::json::string_t&) { return true; }
    bool string(nlohmann::json::string_t&) { return true; }
    bool binary(nlohmann::json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(nlohmann::json::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool parse_error(std::size_t at, const std::string& token, const nlohmann::json::exception&) {
        position = at;
        last_token = token;
        failed = true;
        return false;
    }

    std::size_t position = 0;
    std::string last_token;
    bool failed = false;
};

// The bytes of the text that the token read last quotes: it ends where the reading stopped, or
// at the end of the text.
std::optional<secret_mask::span> token_in(const std::string& text, const failure_finder& failure) {
    const std::size_t end = std::min(failure.position, text.size());
    std::size_t begin = end;
    std::size_t left = failure.last_token.size();
    std::string quoted;
    for (; left > 0 && begin > 0; --begin) {
        quoted.clear();
        append_quoted(quoted, text[begin - 1]);
        if (quoted.size() > left || failure.last_token.compare(left - quoted.size(), quoted.size(), quoted) != 0) {
            return std::nullopt;
        }
        left -= quoted.size();
    }
    if (left != 0) {
        return std::nullopt;
    }
    return secret_mask::span{begin, end};
}

// The token as the reader quotes it, each place of a secret that it holds, whole or in part, masked.
std::string masked_excerpt(const std::string& text, secret_mask::span token, const secret_mask& secrets) {
    const auto places = secrets.places(text);
    auto place = places.begin();
    std::string masked;
    for (std::size_t at = token.begin; at < token.end;) {
        while (place != places.end() && place->end <= at) {
            ++place;
        }
        if (place != places.end() && place->begin <= at) {
            masked += secret_mask::MASK;
            at = place->end;
        } else {
            append_quoted(masked, text[at++]);
        }
    }
    return libstringutils::cut_text(masked, libjsonparser::max_excerpt_length, "...");
}

std::string masked_message(const std::string& message, const std::string& body, const secret_mask& secrets) {
    std::size_t excerpt = std::string::npos;
    for (const auto lead : EXCERPT_LEADS) {
        if (const auto at = message.find(lead); at != std::string::npos) {
            excerpt = std::min(excerpt, at + lead.size());
        }
    }
    if (excerpt == std::string::npos) {
        return message;
    }
    failure_finder failure;
    nlohmann::json::sax_parse(body, &failure);
    const auto token = failure.failed ? token_in(body, failure) : std::nullopt;
    const auto shown = libstringutils::cut_text(failure.last_token, libjsonparser::max_excerpt_length, "...");
    if (!token || message.compare(excerpt, shown.size() + 1, shown + "'") != 0) {
        return message.substr(0, excerpt) + std::string(secret_mask::MASK) + "'";
    }
    return std::string(message).replace(excerpt, shown.size(), masked_excerpt(body, *token, secrets));
}

}  // namespace

libjsonparser::exceptions::parse_error masked_parse_error(const libjsonparser::exceptions::parse_error& error,
                                                          const std::string& body, const secret_mask& secrets) {
    // The reader's message follows the entry's own words.
    const std::string lead = libjsonparser::i18n_strings::libjsonparser_error_parse(std::string()).english_text;
    const std::string text = error.what();
    const std::string message = text.starts_with(lead) ? text.substr(lead.size()) : text;
    return libjsonparser::exceptions::parse_error(masked_message(message, body, secrets));
}

}  // namespace tarvolin::monitoring_modules::redfish
