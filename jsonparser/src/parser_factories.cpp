/*
 * Builds the concrete parsers and returns them behind the common interface, so callers need not
 * name the classes. Parsing happens inside these calls, so a constructor's exception reaches the
 * caller directly and no parser is returned.
 */
#include <libjsonparser/jsonpath_parser.hpp>
#include <libjsonparser/jsonpointer_parser.hpp>
#include <libjsonparser/parser_factories.hpp>

namespace tarvolin::monitoring_modules::libjsonparser {

std::unique_ptr<libparser::parser_interface> create_jsonpointer_parser(std::string json_text) {
    return std::make_unique<jsonpointer_parser>(json_text);
}

// The validator is used only during construction, so it need not outlive this call.
std::unique_ptr<libparser::parser_interface> create_validating_jsonpointer_parser(
    std::string json_text, const json_validator_interface& validator) {
    return std::make_unique<jsonpointer_parser>(json_text, validator);
}

std::unique_ptr<libparser::parser_interface> create_csv_parser(std::string csv_text, bool has_header,
                                                               char delimiter) {
    return std::make_unique<jsonpointer_parser>(csv_text, has_header, delimiter);
}

std::unique_ptr<libparser::parser_interface> create_jsonpath_parser(std::string json_text) {
    return std::make_unique<jsonpath_parser>(json_text);
}

}  // namespace tarvolin::monitoring_modules::libjsonparser
