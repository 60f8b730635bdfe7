#pragma once

#include <libresthelper/rest_cookies.hpp>
#include <libresthelper/rest_headers.hpp>
#include <libresthelper/rest_variables.hpp>
#include <libresthelper/url_encoded_string.hpp>

#include <string>

namespace tarvolin::monitoring_modules::libresthelper {

enum class request_method {
    get = 0,
    head = 1,
    post = 2,
};

// One HTTP request relative to the server of the REST settings.
struct rest_request {
    rest_request(const request_method& method, url_encoded_string path, std::string body);

    static rest_request get(url_encoded_string path);

    request_method method;
    url_encoded_string path;
    std::string body;  // sent with POST only
    rest_variables variables;
    rest_headers headers;  // for this request only, after those of the settings
    rest_cookies cookies;  // for this request only, replacing settings cookies of the same name
};

}  // namespace tarvolin::monitoring_modules::libresthelper
