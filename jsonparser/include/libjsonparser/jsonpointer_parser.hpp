#pragma once

#include <libjsonparser/json_document.hpp>
#include <libjsonparser/json_validator_interface.hpp>
#include <libparser/parser_interface.hpp>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace tarvolin::monitoring_modules::libjsonparser {

// Answers dotted queries (parser_interface.hpp) on one JSON document. The parsed document is
// immutable and shared: a sub-document is a view of a node that keeps the whole document
// alive, so handing one out copies and re-parses nothing, and it stays valid after its parent
// is destroyed. The last owner frees the document without allocating (libmemory/json_teardown.hpp).
class jsonpointer_parser final : public libparser::parser_interface {
    struct node_key {
        explicit node_key() = default;
    };

public:
    // Each constructor raises parse_error when the text cannot be read.
    explicit jsonpointer_parser(const std::string& json_text);
    jsonpointer_parser(const std::string& json_text, const json_validator_interface& validator);
    jsonpointer_parser(const std::string& csv_text, bool has_header, char delimiter);
    // A sub-document: node points into the document it shares, which holds size bytes.
    jsonpointer_parser(node_key, std::shared_ptr<const nlohmann::json> node, std::size_t size);
    ~jsonpointer_parser() override;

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

    // The value at the query, never empty: a missing member or an empty value raises
    // empty_result, any other failure query_error. The reference lives as long as the parser.
    const nlohmann::json& perform_query(const std::string& query) const;

private:
    explicit jsonpointer_parser(parsed_document&& parsed);
    // perform_query, with null where it raises empty_result (the collection getters' rule).
    const nlohmann::json* find_value(const std::string& query) const;
    std::unique_ptr<libparser::parser_interface> sub_document(const nlohmann::json& node) const;

    std::shared_ptr<const nlohmann::json> document;
    std::size_t size = 0;
};

}  // namespace tarvolin::monitoring_modules::libjsonparser
