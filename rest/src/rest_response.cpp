#include <libresthelper/exceptions.hpp>
#include <libresthelper/rest_response.hpp>

#include <string>
#include <string_view>

namespace tarvolin::monitoring_modules::libresthelper {

rest_response::rest_response(http_status::code status, std::string body)
    : status_code(status), response_text(http_status::to_string(status)), body(std::move(body)) {}

rest_response& rest_response::headers(const std::unordered_map<std::string, std::string>& headers) {
    response_headers = headers;
    return *this;
}

rest_response& rest_response::cookies(const std::unordered_map<std::string, std::string>& cookies) {
    response_cookies = cookies;
    return *this;
}

std::string rest_response::get_response_text() const {
    return response_text;
}

std::string rest_response::str(const std::vector<std::string>& header_names) const {
    auto text = str_before_body(header_names);
    // The body is most of the text, and callers often put a few words in front of it.
    text.reserve(text.size() + body.size() + 32);
    text += body;
    return text;
}

std::string rest_response::str_before_body(const std::vector<std::string>& header_names) const {
    std::string text = std::to_string(static_cast<long>(status_code));
    text += ' ';
    text += response_text;
    text += '\n';
    for (const auto& name : header_names) {
        try {
            const auto value = response_headers.get_header_value(name);
            text.append(name).append(": ").append(value).append("\n");
        } catch (const exceptions::header_not_found&) {
        }
    }
    text += "body:\n";
    return text;
}

// Anything outside 200 to 299 throws, so a 304 ends in request_failed too. The specific exceptions
// derive from request_failed, so one handler for that type catches them as well.
void rest_response::check_response_code_and_throw_on_failure() const {
    const auto status = static_cast<long>(status_code);
    if (status >= 200 && status <= 299) {
        return;
    }
    if (status == 401 || status == 403) {
        throw exceptions::authentication_failed(response_text);
    }
    if (status == 404) {
        throw exceptions::not_found();
    }
    if (status == 429) {
        throw exceptions::too_many_requests();
    }
    throw exceptions::request_failed(std::to_string(status), response_text, "");
}

}  // namespace tarvolin::monitoring_modules::libresthelper
