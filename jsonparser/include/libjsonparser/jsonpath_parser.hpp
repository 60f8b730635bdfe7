#pragma once

#include <libjsonparser/json_document.hpp>
#include <libmemory/json_teardown.hpp>
#include <libparser/parser_interface.hpp>

#include <nlohmann/json.hpp>

#include <string>

namespace tarvolin::monitoring_modules::libjsonparser {

// Answers JSONPath expressions (jsonpath.hpp, with the function "eval") on one JSON document.
// Only the scalar getters and get_string_array are implemented; the object getters always
// raise the base exception with "NOT YET IMPLEMENTED".
class jsonpath_parser final : public libparser::parser_interface {
public:
    // Raises parse_error when the text is not JSON.
    explicit jsonpath_parser(const std::string& json_text);
    ~jsonpath_parser() override;

    std::string get_value_string(const std::string& query) const override;
    int64_t get_value_int64(const std::string& query) const override;
    double get_value_double(const std::string& query) const override;
    bool get_value_bool(const std::string& query) const override;
    std::vector<std::string> get_string_array(const std::string& query) const override;
    std::map<std::string, std::string> get_string_object(const std::string& query) const override;
    std::vector<std::unique_ptr<libparser::parser_interface>> get_array_of_objects(
        const std::string& query) const override;
    std::unique_ptr<libparser::parser_interface> get_object(const std::string& query) const override;
    std::string str() const override;
    std::size_t parsed_size() const override;

    // The array of all matches. The empty query and no match raise empty_result; a malformed
    // expression or a failing function query_error.
    nlohmann::json perform_query(const std::string& query) const;

private:
    explicit jsonpath_parser(parsed_document&& parsed);

    // Freed without allocating, also while memory is exhausted.
    libmemory::json_holder<nlohmann::json> document;
    std::size_t size = 0;
};

}  // namespace tarvolin::monitoring_modules::libjsonparser
