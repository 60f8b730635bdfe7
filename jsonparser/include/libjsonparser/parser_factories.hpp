#pragma once

#include <libjsonparser/json_validator_interface.hpp>
#include <libparser/parser_interface.hpp>

#include <functional>
#include <memory>
#include <string>

namespace tarvolin::monitoring_modules::libjsonparser {

// Makes a parser from a text, as json_response takes it.
using parser_factory = std::function<std::unique_ptr<libparser::parser_interface>(std::string)>;

// Each raises the parser's parse_error when the text cannot be read.
std::unique_ptr<libparser::parser_interface> create_jsonpointer_parser(std::string json_text);
std::unique_ptr<libparser::parser_interface> create_validating_jsonpointer_parser(
    std::string json_text, const json_validator_interface& validator);
std::unique_ptr<libparser::parser_interface> create_csv_parser(std::string csv_text, bool has_header,
                                                               char delimiter);
std::unique_ptr<libparser::parser_interface> create_jsonpath_parser(std::string json_text);

}  // namespace tarvolin::monitoring_modules::libjsonparser
