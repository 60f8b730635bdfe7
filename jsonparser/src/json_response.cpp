/*
 * Takes over an HTTP response and builds a parser from its body, but only once the Content-Type is
 * accepted; otherwise construction throws.
 */
#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/json_response.hpp>

#include <algorithm>

namespace tarvolin::monitoring_modules::libjsonparser {

json_response::json_response(libresthelper::rest_response response, const parser_factory& factory)
    : response(std::move(response)) {
    // The parameter was moved from, so the member is read. Matching by prefix lets ";
    // charset=utf-8" follow the media type.
    const std::string content_type = this->response.response_headers.get_header_value("Content-Type");
    const bool accepted = std::any_of(
        accepted_content_types.begin(), accepted_content_types.end(),
        [&](std::string_view media_type) { return content_type.starts_with(media_type); });
    if (!accepted) {
        throw exceptions::invalid_content_type(content_type);
    }
    parser = factory(this->response.body);
}

}  // namespace tarvolin::monitoring_modules::libjsonparser
