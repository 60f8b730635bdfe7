#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/json_document.hpp>
#include <libjsonparser/json_value.hpp>
#include <libmemory/json_teardown.hpp>
#include <libstringutils/text_cut.hpp>

#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvolin::monitoring_modules::libjsonparser {

namespace {

constexpr std::size_t max_excerpt_length = 40;

// Builds the document like nlohmann's own DOM parser, but keeps the text of integers too large
// for 64 bits and stops at the nesting limit.
class document_builder {
public:
    using json = nlohmann::json;

    document_builder() = default;
    document_builder(const document_builder&) = delete;
    document_builder& operator=(const document_builder&) = delete;
    // What a failed read built so far dies here, perhaps because memory ran out.
    ~document_builder() { libmemory::tear_down_json(document); }

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(json::number_integer_t value) { return add(value); }
    bool number_unsigned(json::number_unsigned_t value) { return add(value); }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        if (text.find_first_of(".eE") == json::string_t::npos) {
            return add(make_big_integer(text));
        }
        return add(value);
    }
    // Strings and names are copied, not moved: the lexer reads every token into one buffer, and
    // taking that buffer would make it grow anew, by doubling, for each long string that follows.
    bool string(json::string_t& value) { return add(json(value)); }
    bool binary(json::binary_t& value) { return add(json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(json::object()); }
    bool key(json::string_t& name) {
        member = &(*open_values.back())[name];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() { return close(); }

    // Rare: kept out of line, so that it does not weigh on how the reading loop is compiled.
    [[gnu::cold, gnu::noinline]] bool parse_error(std::size_t, const std::string& last_token,
                                                  const json::exception& error) {
        message = error.what();
        // The message quotes the token read last, which may be most of the text.
        if (const auto at = message.rfind(last_token);
            at != std::string::npos && last_token.size() > max_excerpt_length) {
            message.replace(at, last_token.size(),
                            libstringutils::cut_text(last_token, max_excerpt_length, "..."));
        }
        return false;
    }

    json take_document() { return std::move(document); }

    std::string message;

private:
    bool open(json&& container) {
        if (open_values.size() >= max_nesting_depth) {
            message = "Nesting depth exceeds the limit of " + std::to_string(max_nesting_depth);
            return false;
        }
        open_values.push_back(place(std::move(container)));
        return true;
    }

    bool close() {
        open_values.pop_back();
        return true;
    }

    bool add(json&& value) {
        place(std::move(value));
        return true;
    }

    json* place(json&& value) {
        if (open_values.empty()) {
            document = std::move(value);
            return &document;
        }
        json& parent = *open_values.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *member = std::move(value);
        return member;
    }

    json document;
    std::vector<json*> open_values;
    json* member = nullptr;
};

}  // namespace

nlohmann::json parse_json_document(const std::string& text) {
    document_builder builder;
    bool complete = false;
    try {
        complete = nlohmann::json::sax_parse(text, &builder);
    } catch (const std::bad_alloc&) {
        // Memory, not the text, failed.
        throw;
    } catch (const std::exception& error) {
        throw exceptions::parse_error(error.what());
    }
    if (!complete) {
        throw exceptions::parse_error(builder.message);
    }
    return builder.take_document();
}

}  // namespace tarvolin::monitoring_modules::libjsonparser
