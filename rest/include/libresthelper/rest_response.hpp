#pragma once

#include <libresthelper/http_status.hpp>
#include <libresthelper/rest_cookies.hpp>
#include <libresthelper/rest_headers.hpp>

#include <string>
#include <unordered_map>
#include <vector>

namespace tarvolin::monitoring_modules::libresthelper {

// One completed HTTP exchange. The transport does not judge the status; callers do with
// check_response_code_and_throw_on_failure.
struct rest_response {
    rest_response(http_status::code status, std::string body);

    rest_response& headers(const std::unordered_map<std::string, std::string>& headers);
    rest_response& cookies(const std::unordered_map<std::string, std::string>& cookies);

    // The reason text of the status, not the body.
    std::string get_response_text() const;

    // For the log: the status line, the named headers that are present, "body:" and the body.
    std::string str(const std::vector<std::string>& header_names) const;
    // What str writes before the body, for a caller that writes the body itself.
    std::string str_before_body(const std::vector<std::string>& header_names) const;

    // Returns for 2xx; otherwise throws authentication_failed (401, 403), not_found (404),
    // too_many_requests (429) or request_failed.
    void check_response_code_and_throw_on_failure() const;

    http_status::code status_code;
    std::string response_text;
    rest_headers response_headers;
    rest_cookies response_cookies;
    std::string body;
};

}  // namespace tarvolin::monitoring_modules::libresthelper
