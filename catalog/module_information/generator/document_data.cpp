/*
 * Reads a JSON file whole and goes over its text twice: first with an event handler that only
 * looks for errors, then with the ordinary parser that builds the value. The handler keeps a stack
 * of open containers and stops by returning false, leaving the reason in problem. The second pass
 * runs only when problem is empty.
 */
#include "document_data.hpp"

#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tarvolin::monitoring_modules::module_information_generator {

namespace {

using json = nlohmann::ordered_json;

// Walks the text once and stops at the first syntax error or repeated member name.
class document_checker final : public nlohmann::json_sax<json> {
public:
    std::optional<std::string> problem;

    bool null() override { return true; }
    bool boolean(bool /*value*/) override { return true; }
    bool number_integer(number_integer_t /*value*/) override { return true; }
    bool number_unsigned(number_unsigned_t /*value*/) override { return true; }
    bool number_float(number_float_t /*value*/, const string_t& /*text*/) override { return true; }
    bool string(string_t& /*value*/) override { return true; }
    bool binary(binary_t& /*value*/) override { return true; }
    bool start_array(std::size_t /*size*/) override {
        // An array still needs an entry, so that end_array and end_object each pop their own
        // level.
        open_.emplace_back();
        return true;
    }
    bool end_array() override {
        open_.pop_back();
        return true;
    }
    bool start_object(std::size_t /*size*/) override {
        open_.emplace_back(std::set<std::string>{});
        return true;
    }
    bool end_object() override {
        open_.pop_back();
        return true;
    }
    bool key(string_t& name) override {
        // In {"a": {"x": 1}, "b": {"x": 2}} each x lands in its own set and passes; {"x": 1, "x":
        // 2} fails on the second insert. A key event comes only inside an object, so the top entry
        // holds a set.
        if (!open_.back()->insert(name).second) {
            problem = "member \"" + name + "\" given twice in one object";
            return false;
        }
        return true;
    }
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& error) override {
        problem = error.what();
        return false;
    }

private:
    // One entry per open object (its member names) or array (no names).
    std::vector<std::optional<std::set<std::string>>> open_;
};

}  // namespace

json read_document_data(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();

    document_checker checker;
    // The result needs no check: each handler that returns false sets problem first.
    json::sax_parse(text, &checker);
    if (checker.problem) {
        throw std::runtime_error(path + ": " + *checker.problem);
    }
    return json::parse(text);
}

}  // namespace tarvolin::monitoring_modules::module_information_generator
