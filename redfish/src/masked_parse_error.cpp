#include "masked_parse_error.hpp"

#include <libjsonparser/json_document.hpp>
#include <libstringutils/text_cut.hpp>

#include <string_view>

namespace tarvolin::monitoring_modules::redfish {

namespace {

using libstringutils::secret_mask;

// The reader's message quotes the token it read last after this, up to a quote.
constexpr std::string_view EXCERPT_LEAD = "last read: '";

// The token as the reader quotes it, each place of a secret that it holds, whole or in part, masked.
std::string masked_excerpt(const std::string& text, libjsonparser::text_span token, const secret_mask& secrets) {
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
            masked += libjsonparser::quoted_token(std::string_view(text).substr(at++, 1));
        }
    }
    return libstringutils::cut_text(masked, libjsonparser::max_excerpt_length, "...");
}

std::string masked_message(const std::string& message, const std::string& body, const secret_mask& secrets) {
    const auto lead = message.find(EXCERPT_LEAD);
    if (lead == std::string::npos) {
        return message;
    }
    const std::size_t excerpt = lead + EXCERPT_LEAD.size();
    const auto token = libjsonparser::failed_token(body);
    const auto shown =
        token ? libstringutils::cut_text(
                    libjsonparser::quoted_token(std::string_view(body).substr(token->begin, token->end - token->begin)),
                    libjsonparser::max_excerpt_length, "...")
              : std::string();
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
