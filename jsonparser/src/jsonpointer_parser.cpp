#include "csv_reader.hpp"
#include "dotted_query.hpp"
#include "json_type.hpp"
#include "value_conversions.hpp"

#include <libjsonparser/json_document.hpp>
#include <libjsonparser/json_value.hpp>
#include <libjsonparser/jsonpointer_parser.hpp>
#include <libmemory/json_teardown.hpp>
#include <libparser/exceptions.hpp>

namespace tarvolin::monitoring_modules::libjsonparser {

namespace {

// Being noreturn, it lets the callers go on after their type check as if the value had the
// required type.
[[noreturn]] void throw_unexpected_type(const nlohmann::json& value) {
    std::rethrow_exception(utils::get_unexpected_type_exception(type_of(value)));
}

parsed_document measured(nlohmann::json&& document) {
    const std::size_t size = parsed_size_of(document);
    return {std::move(document), size};
}

}  // namespace

jsonpointer_parser::jsonpointer_parser(const std::string& json_text)
    : jsonpointer_parser(read_json_document(json_text)) {}

// Delegates first, so the document is fully parsed when the validator sees it. If validate throws,
// construction fails and no parser with a refused document exists. The validator is not kept after
// the call.
jsonpointer_parser::jsonpointer_parser(const std::string& json_text,
                                       const json_validator_interface& validator)
    : jsonpointer_parser(json_text) {
    validator.validate(*document);
}

jsonpointer_parser::jsonpointer_parser(const std::string& csv_text, bool has_header, char delimiter)
    : jsonpointer_parser(measured(read_csv_document(csv_text, has_header, delimiter))) {}

jsonpointer_parser::jsonpointer_parser(parsed_document&& parsed)
    : document(libmemory::share_json(std::move(parsed.value))), size(parsed.size) {}

jsonpointer_parser::jsonpointer_parser(node_key, std::shared_ptr<const nlohmann::json> node, std::size_t size)
    : document(std::move(node)), size(size) {}

jsonpointer_parser::~jsonpointer_parser() = default;

// The reference points into the shared tree, so it is valid only while some parser still owns that
// tree.
const nlohmann::json& jsonpointer_parser::perform_query(const std::string& query) const {
    return resolve_dotted_query(*document, query);
}

const nlohmann::json* jsonpointer_parser::find_value(const std::string& query) const {
    return find_dotted_query(*document, query);
}

std::string jsonpointer_parser::get_value_string(const std::string& query) const {
    return utils::get_single_string_value(perform_query(query));
}

// The conversion sees the node itself, so a stored [7] reads as 7, while [7, 8] raises
// unexpected_array_error.
int64_t jsonpointer_parser::get_value_int64(const std::string& query) const {
    return utils::get_single_integer_value(perform_query(query));
}

double jsonpointer_parser::get_value_double(const std::string& query) const {
    return utils::get_single_floating_value(perform_query(query));
}

bool jsonpointer_parser::get_value_bool(const std::string& query) const {
    return utils::get_single_bool_value(perform_query(query));
}

std::vector<std::string> jsonpointer_parser::get_string_array(const std::string& query) const {
    const nlohmann::json* value = find_value(query);
    // A missing value gives an empty list, but a value that is present must be an array or an
    // object: a stored null raises unexpected_type_error. An object gives its member values
    // without their names.
    return value == nullptr ? std::vector<std::string>{} : utils::return_array_values(*value);
}

std::map<std::string, std::string> jsonpointer_parser::get_string_object(
    const std::string& query) const {
    const nlohmann::json* value = find_value(query);
    if (value == nullptr) {
        return {};
    }
    // A stored null ends here too, since it is present but no object; only an absent value gives
    // the empty map.
    if (!value->is_object()) {
        throw_unexpected_type(*value);
    }
    std::map<std::string, std::string> texts;
    // Member names are unique in the source object, so emplace drops nothing. Nested arrays and
    // objects are not refused but become their compact JSON text.
    for (const auto& [name, member] : value->get_ref<const nlohmann::json::object_t&>()) {
        texts.emplace(name, value_text(member));
    }
    return texts;
}

std::vector<std::unique_ptr<libparser::parser_interface>> jsonpointer_parser::get_array_of_objects(
    const std::string& query) const {
    const nlohmann::json* value = find_value(query);
    if (value == nullptr) {
        return {};
    }
    // A lone object is not taken as a list of one; the value must be an array.
    if (!value->is_array()) {
        throw_unexpected_type(*value);
    }
    std::vector<std::unique_ptr<libparser::parser_interface>> objects;
    objects.reserve(value->size());
    for (const auto& element : *value) {
        // One element of another type fails the whole call; the parsers already built are released
        // and no partial list is returned.
        if (!element.is_object()) {
            throw_unexpected_type(element);
        }
        objects.push_back(sub_document(element));
    }
    return objects;
}

std::unique_ptr<libparser::parser_interface> jsonpointer_parser::get_object(
    const std::string& query) const {
    const nlohmann::json* value = find_value(query);
    if (value == nullptr) {
        // Absence is reported as a null pointer, not as an exception, so the caller must test the
        // result before using it.
        return nullptr;
    }
    if (!value->is_object()) {
        throw_unexpected_type(*value);
    }
    return sub_document(*value);
}

std::string jsonpointer_parser::str() const { return compact_json(*document); }

std::size_t jsonpointer_parser::parsed_size() const { return size; }

std::unique_ptr<libparser::parser_interface> jsonpointer_parser::sub_document(
    const nlohmann::json& node) const {
    // Aliasing: owns the whole document, points at the node.
    return std::make_unique<jsonpointer_parser>(node_key{},
                                                std::shared_ptr<const nlohmann::json>(document, &node), size);
}

}  // namespace tarvolin::monitoring_modules::libjsonparser
