#pragma once

#include <libjsonparser/parser_factories.hpp>
#include <libparser/parser_interface.hpp>
#include <libresthelper/rest_response.hpp>

#include <array>
#include <memory>
#include <string_view>

namespace tarvolin::monitoring_modules::libjsonparser {

// Content-Type values accepted as JSON: those that begin with one of these, byte for byte.
inline constexpr std::array<std::string_view, 2> accepted_content_types{"application/json",
                                                                         "application/hal+json"};

// A REST response with a JSON body, parsed by the given factory. The constructor raises
// header_not_found without a Content-Type, invalid_content_type for one that is not JSON (before
// any parsing), and what the factory raises. It does not look at the status.
class json_response final {
public:
    json_response(libresthelper::rest_response response, const parser_factory& factory);

    libresthelper::rest_response response;
    std::unique_ptr<libparser::parser_interface> parser;
};

}  // namespace tarvolin::monitoring_modules::libjsonparser
