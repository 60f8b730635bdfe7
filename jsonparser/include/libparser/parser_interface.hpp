#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::libparser {

// Read access to one parsed document through textual queries. A parser never changes after
// construction; sub-documents stay valid after their parent is gone.
//
// Query syntax of the JSON-pointer parser: member names separated by "." from the root
// ("Status.Health"), "\." for a dot inside a name ("@odata\.id"), a decimal segment indexes an
// array ("Members.0"), and "" is the whole document.
class parser_interface {
public:
    virtual ~parser_interface() = default;

    virtual std::string get_value_string(const std::string& query) const = 0;
    virtual int64_t get_value_int64(const std::string& query) const = 0;
    virtual double get_value_double(const std::string& query) const = 0;
    virtual bool get_value_bool(const std::string& query) const = 0;
    // The collection getters give an empty result (or null) where a scalar getter would raise
    // empty_result.
    virtual std::vector<std::string> get_string_array(const std::string& query) const = 0;
    virtual std::map<std::string, std::string> get_string_object(const std::string& query) const = 0;
    virtual std::vector<std::unique_ptr<parser_interface>> get_array_of_objects(
        const std::string& query) const = 0;
    virtual std::unique_ptr<parser_interface> get_object(const std::string& query) const = 0;
    // The whole document as compact text.
    virtual std::string str() const = 0;
    // The memory the parsed document behind this parser holds, in bytes, as estimated while it was
    // read; a sub-document reports the whole document it keeps alive. Those who keep documents
    // count it against their budget.
    virtual std::size_t parsed_size() const = 0;

    // get_value_string, or the fallback when the value is missing, empty or of an unexpected type.
    // Every other error (a malformed query, several values, ...) still reaches the caller.
    std::string get_value_string_or(const std::string& query, const std::string& fallback) const;
};

}  // namespace tarvolin::monitoring_modules::libparser
