/*
 * Stores numbers that don't fit the native number types as their source text inside binary values,
 * and writes any JSON value as compact text. A subtype on the binary value marks it as a big
 * integer or a big decimal, and every check and accessor here goes by that mark. The writer
 * appends to a single output string while it recurses through objects and arrays, so big numbers
 * come out digit for digit and other binary values come out as base64url strings.
 */
#include <libbase64/base64.hpp>
#include <libjsonparser/json_value.hpp>

#include <array>
#include <charconv>
#include <vector>

namespace tarvolin::monitoring_modules::libjsonparser {

namespace {

// Quotes the text and escapes what JSON forbids inside a string. Bytes from 0x20 up, UTF-8
// sequences included, are copied unchanged and not checked.
void append_escaped_string(std::string& out, std::string_view text) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex_digits[(static_cast<unsigned char>(c) >> 4) & 0xf];
                out += hex_digits[static_cast<unsigned char>(c) & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

template <class Integer>
void append_integer(std::string& out, Integer value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars can't run
    // out of room. It writes no terminator, hence the end taken from result.ptr.
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

// Built by a constructor: json::binary() gives a value its type before it allocates the bytes, and
// a value left so by a failing allocation crashes when it is destroyed.
nlohmann::json make_number_text(std::string_view text, std::uint64_t subtype) {
    return nlohmann::json(nlohmann::json::binary_t(std::vector<std::uint8_t>(text.begin(), text.end()), subtype));
}

bool is_number_text(const nlohmann::json& value, std::uint64_t subtype) noexcept {
    if (!value.is_binary()) {
        return false;
    }
    // get_binary() throws on other types, which would end the program in a noexcept function, so
    // the type check has to come first.
    const auto& bytes = value.get_binary();
    return bytes.has_subtype() && bytes.subtype() == subtype;
}

// Encodes with the standard alphabet, then drops the padding and swaps the two characters that
// differ in the URL form: "+/8=" becomes "-_8".
std::string base64url(const nlohmann::json::binary_t& bytes) {
    std::string text = libbase64::encode(std::string(bytes.begin(), bytes.end()));
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    for (char& c : text) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return text;
}

}  // namespace

nlohmann::json make_big_integer(std::string_view digits) {
    return make_number_text(digits, big_integer_subtype);
}

bool is_big_integer(const nlohmann::json& value) noexcept {
    return is_number_text(value, big_integer_subtype);
}

nlohmann::json make_big_decimal(std::string_view number) {
    return make_number_text(number, big_decimal_subtype);
}

bool is_big_decimal(const nlohmann::json& value) noexcept {
    return is_number_text(value, big_decimal_subtype);
}

bool is_big_number(const nlohmann::json& value) noexcept {
    return is_big_integer(value) || is_big_decimal(value);
}

// The view points into the value, so it must not outlive the value or a change to it. An empty
// view stands for an empty string as well as for a value that has no text.
std::string_view string_content(const nlohmann::json& value) noexcept {
    if (const auto* text = value.get_ptr<const nlohmann::json::string_t*>()) {
        return *text;
    }
    if (is_big_number(value)) {
        const auto& bytes = value.get_binary();
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }
    return {};
}

// Only strings, binary values, arrays and objects can be empty; null, false and 0 count as
// present.
bool is_empty_value(const nlohmann::json& value) noexcept {
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        return value.get_ref<const nlohmann::json::string_t&>().empty();
    case nlohmann::json::value_t::binary:
        return value.get_binary().empty();
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
        return value.empty();
    default:
        return false;
    }
}

// A top-level string comes out bare, without quotes or escapes, where compact_json would quote it;
// strings nested in an array or object are still quoted.
std::string value_text(const nlohmann::json& value) {
    if (value.is_string() || is_big_number(value)) {
        return std::string(string_content(value));
    }
    return compact_json(value);
}

std::string compact_json(const nlohmann::json& value) {
    std::string out;
    append_compact_json(out, value);
    return out;
}

// Recurses once per nesting level, so stack use grows with the depth of the value. Members come
// out in the object's own name order, which makes the text of equal objects the same whatever
// order their members were added in.
void append_compact_json(std::string& out, const nlohmann::json& value) {
    using value_t = nlohmann::json::value_t;
    switch (value.type()) {
    case value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [name, member] : value.get_ref<const nlohmann::json::object_t&>()) {
            if (!first) {
                out += ',';
            }
            first = false;
            append_escaped_string(out, name);
            out += ':';
            append_compact_json(out, member);
        }
        out += '}';
        break;
    }
    case value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value.get_ref<const nlohmann::json::array_t&>()) {
            if (!first) {
                out += ',';
            }
            first = false;
            append_compact_json(out, element);
        }
        out += ']';
        break;
    }
    case value_t::string:
        append_escaped_string(out, string_content(value));
        break;
    case value_t::binary:
        if (is_big_number(value)) {
            // Written without quotes, so that the stored digits read as a JSON number again.
            out += string_content(value);
        } else {
            append_escaped_string(out, base64url(value.get_binary()));
        }
        break;
    case value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case value_t::number_integer:
        append_integer(out, value.get<std::int64_t>());
        break;
    case value_t::number_unsigned:
        append_integer(out, value.get<std::uint64_t>());
        break;
    case value_t::number_float:
        // dump() gives the shortest text that reads back as the same double, and null for NaN and
        // infinities.
        out += value.dump();
        break;
    default:
        out += "null";
    }
}

}  // namespace tarvolin::monitoring_modules::libjsonparser
