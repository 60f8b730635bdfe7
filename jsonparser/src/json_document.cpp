#include "document_size.hpp"
#include "long_numbers.hpp"

#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/json_document.hpp>
#include <libjsonparser/json_value.hpp>
#include <libmemory/json_teardown.hpp>
#include <libstringutils/text_cut.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvolin::monitoring_modules::libjsonparser {

namespace {

using json = nlohmann::json;
namespace held = document_size;

// nlohmann's error for a number beyond the range of a double.
constexpr int number_overflow = 406;

bool is_integral(std::string_view number) {
    return number.find_first_of(".eE") == std::string_view::npos;
}

// Builds the document like nlohmann's own DOM parser, but keeps the text of integers too large
// for 64 bits, stops at the nesting limit and counts the memory the document takes before it
// takes it.
class document_builder {
public:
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
        if (is_integral(text)) {
            return add_big_integer(text);
        }
        return add(value);
    }
    // Strings and names are copied, not moved: the lexer reads every token into one buffer, and
    // taking that buffer would make it grow anew, by doubling, for each long string that follows.
    bool string(json::string_t& value) { return charge(held::string_value(value.size())) && add(json(value)); }
    bool binary(json::binary_t& value) {
        return charge(held::binary_value(value.capacity())) && add(json::binary(std::move(value)));
    }

    bool start_object(std::size_t) { return charge(held::empty_object) && open(json::object()); }
    bool key(json::string_t& name) {
        if (!charge(held::member(name.size()))) {
            return false;
        }
        const auto [at, inserted] = open_values.back()->get_ref<json::object_t&>().try_emplace(name);
        if (!inserted) [[unlikely]] {
            // A repeated name: its node is there already, and its value gives way to the new one.
            size -= held::member(name.size()) + held::held_by(at->second);
        }
        member = &at->second;
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return charge(held::empty_array) && open(json::array()); }
    bool end_array() { return close(); }

    // Rare: kept out of line, so that it does not weigh on how the reading loop is compiled.
    [[gnu::cold, gnu::noinline]] bool parse_error(std::size_t, const std::string& last_token,
                                                  const json::exception& error) {
        number_too_large = error.id == number_overflow;
        report(error.what(), last_token, last_token);
        return false;
    }

    parsed_document take_document() { return {std::move(document), size}; }

    std::string message;
    // The reading failed on a number beyond the range of a double.
    bool number_too_large = false;

protected:
    // The message may quote the token read last, which may be most of the text: it is cut, and
    // shown as `shown`.
    void report(std::string what, const std::string& last_token, const std::string& shown) {
        message = std::move(what);
        if (last_token.size() <= max_excerpt_length && shown == last_token) {
            return;
        }
        if (const auto at = message.rfind("'" + last_token + "'"); at != std::string::npos) {
            message.replace(at + 1, last_token.size(), libstringutils::cut_text(shown, max_excerpt_length, "..."));
        }
    }

    bool add_big_integer(std::string_view digits) {
        return charge(held::binary_value(digits.size())) && add(make_big_integer(digits));
    }

    bool add_big_decimal(std::string_view number) {
        return charge(held::binary_value(number.size())) && add(make_big_decimal(number));
    }

private:
    bool charge(std::size_t bytes) {
        size += bytes;
        return size <= max_parsed_size || refuse_size();
    }

    [[gnu::cold, gnu::noinline]] bool refuse_size() {
        message = "Parsed size exceeds the limit of " + std::to_string(max_parsed_size) + " bytes";
        return false;
    }

    bool open(json&& container) {
        if (open_values.size() >= max_nesting_depth) {
            message = "Nesting depth exceeds the limit of " + std::to_string(max_nesting_depth);
            return false;
        }
        json* opened = place(std::move(container));
        if (opened == nullptr) {
            return false;
        }
        open_values.push_back(opened);
        return true;
    }

    bool close() {
        open_values.pop_back();
        return true;
    }

    bool add(json&& value) { return place(std::move(value)) != nullptr; }

    // Null when the document would pass its size limit.
    json* place(json&& value) {
        if (open_values.empty()) {
            document = std::move(value);
            return &document;
        }
        json& parent = *open_values.back();
        if (parent.is_array()) {
            auto& values = parent.get_ref<json::array_t&>();
            if (values.size() == values.capacity() && !grow(values)) {
                return nullptr;
            }
            values.push_back(std::move(value));
            return &values.back();
        }
        *member = std::move(value);
        return member;
    }

    // As push_back would grow it, but counted before the block is taken.
    bool grow(json::array_t& values) {
        const std::size_t capacity = values.empty() ? 1 : 2 * values.size();
        if (!charge(held::elements(capacity) - held::elements(values.capacity()))) {
            return false;
        }
        values.reserve(capacity);
        return true;
    }

    json document;
    std::vector<json*> open_values;
    json* member = nullptr;
    std::size_t size = sizeof(json);
};

// Reads a text whose long numbers are masked (long_numbers.hpp) and puts each back as a big
// integer or a big decimal: the numbers come in the order of the tokens, and a token the mask
// changed differs from its text, since a number beyond the range has a digit other than 0.
class long_number_builder final : public document_builder {
public:
    long_number_builder(const std::string& original, const std::string& masked_text)
        : original(original), masked_text(masked_text), tokens(original) {}

    bool number_integer(json::number_integer_t value) {
        return masked() ? restore() : document_builder::number_integer(value);
    }
    bool number_unsigned(json::number_unsigned_t value) {
        return masked() ? restore() : document_builder::number_unsigned(value);
    }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        return masked() ? restore() : document_builder::number_float(value, text);
    }

    // The excerpt of the message shows the original text, not the mask.
    [[gnu::cold, gnu::noinline]] bool parse_error(std::size_t position, const std::string& last_token,
                                                  const json::exception& error) {
        // The token ends where the reading stopped, or one byte before at the end of the text.
        const std::size_t latest = position >= last_token.size() ? position - last_token.size() : 0;
        const std::size_t at = masked_text.rfind(last_token, latest);
        const bool found = at != std::string::npos && at + 1 >= latest;
        report(error.what(), last_token, found ? original.substr(at, last_token.size()) : last_token);
        return false;
    }

private:
    bool masked() {
        token = tokens.next();
        return token && masked_text.compare(token->offset, token->length, original, token->offset, token->length) != 0;
    }

    bool restore() {
        const std::string_view text = std::string_view(original).substr(token->offset, token->length);
        return token->integral() ? add_big_integer(text) : add_big_decimal(text);
    }

    const std::string& original;
    const std::string& masked_text;
    // Found anew as the numbers come: a list of the masked tokens would take 32 bytes for each 6 of
    // a text "[1e400,1e400,...]".
    number_tokens tokens;
    std::optional<number_token> token;
};

template <class Builder>
bool read_into(Builder& builder, const std::string& text) {
    try {
        return json::sax_parse(text, &builder);
    } catch (const std::bad_alloc&) {
        // Memory, not the text, failed.
        throw;
    } catch (const std::exception& error) {
        throw exceptions::parse_error(error.what());
    }
}

[[gnu::cold, gnu::noinline]] parsed_document read_with_long_numbers(const std::string& text) {
    const std::string masked = mask_long_numbers(text);
    long_number_builder builder(text, masked);
    if (!read_into(builder, masked)) {
        throw exceptions::parse_error(builder.message);
    }
    return builder.take_document();
}

// Reads a text as the document reader does, building nothing, to learn where it fails and on
// which token.
struct failure_finder final {
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(json::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool parse_error(std::size_t at, const std::string& token, const json::exception& error) {
        position = at;
        last_token = token;
        id = error.id;
        failed = true;
        return false;
    }

    std::size_t position = 0;
    std::string last_token;
    int id = 0;
    bool failed = false;
};

// The bytes of the text that the token read last quotes: it ends where the reading stopped, or at
// the end of the text.
std::optional<text_span> token_in(const std::string& text, const failure_finder& failure) {
    const std::size_t end = std::min(failure.position, text.size());
    std::size_t begin = end;
    std::size_t left = failure.last_token.size();
    for (; left > 0 && begin > 0; --begin) {
        const std::string quoted = quoted_token(std::string_view(text).substr(begin - 1, 1));
        if (quoted.size() > left || failure.last_token.compare(left - quoted.size(), quoted.size(), quoted) != 0) {
            return std::nullopt;
        }
        left -= quoted.size();
    }
    if (left != 0) {
        return std::nullopt;
    }
    return text_span{begin, end};
}

}  // namespace

std::string quoted_token(std::string_view bytes) {
    std::string quoted;
    quoted.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x1F) {
            quoted += c;
            continue;
        }
        std::array<char, 9> code{};
        std::snprintf(code.data(), code.size(), "<U+%.4X>", static_cast<unsigned>(byte));
        quoted += code.data();
    }
    return quoted;
}

std::optional<text_span> failed_token(const std::string& text) {
    failure_finder failure;
    json::sax_parse(text, &failure);
    if (failure.failed && failure.id == number_overflow) {
        // The second reading's text has the same length, and its tokens stand where the text's do.
        const std::string masked = mask_long_numbers(text);
        failure = failure_finder();
        json::sax_parse(masked, &failure);
        return failure.failed ? token_in(masked, failure) : std::nullopt;
    }
    return failure.failed ? token_in(text, failure) : std::nullopt;
}

parsed_document read_json_document(const std::string& text) {
    {
        document_builder builder;
        if (read_into(builder, text)) {
            return builder.take_document();
        }
        if (!builder.number_too_large) {
            throw exceptions::parse_error(builder.message);
        }
    }
    return read_with_long_numbers(text);
}

nlohmann::json parse_json_document(const std::string& text) {
    return read_json_document(text).value;
}

}  // namespace tarvolin::monitoring_modules::libjsonparser
