/*
 * Defines HTTP header pairs as inline constants, so the translation units that include them share
 * one object for each header.
 */
#pragma once

#include <string>
#include <utility>

// Ready-made HTTP headers: each a (name, value) pair, texts exact.
namespace tarvolin::monitoring_modules::libresthelper::default_headers {

// The Accept values carry no charset; that wish travels in the separate Accept-Charset header.
inline const std::pair<std::string, std::string> accept_application_json{"Accept", "application/json"};
inline const std::pair<std::string, std::string> accept_application_xml{"Accept", "application/xml"};
inline const std::pair<std::string, std::string> accept_charset_utf8{"Accept-Charset", "utf-8"};
// Unlike the JSON and XML content types below, this value has no charset parameter.
inline const std::pair<std::string, std::string> content_type_application_x_www_form_urlencoded{
    "Content-Type", "application/x-www-form-urlencoded"};
inline const std::pair<std::string, std::string> content_type_application_json{"Content-Type",
                                                                               "application/json; charset=utf-8"};
inline const std::pair<std::string, std::string> content_type_application_xml{"Content-Type",
                                                                              "application/xml; charset=utf-8"};
// The name repeats both numbers of the value, so a change to either needs a new name.
inline const std::pair<std::string, std::string> keepalive30_1000{"Keep-Alive", "timeout=30, max=1000"};

}  // namespace tarvolin::monitoring_modules::libresthelper::default_headers
