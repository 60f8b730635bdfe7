#include "message_json.hpp"

#include <libi18n/i18n_strings.hpp>

#include <array>
#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::messaging::detail {

namespace {

std::string library_dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// What a byte of a string needs: nothing, a two-character escape, a \u escape, or the library
// (a byte that is not ASCII).
enum class byte_kind : unsigned char { plain, short_escape, unicode_escape, not_ascii };

constexpr std::array<byte_kind, 256> byte_kinds = [] {
    std::array<byte_kind, 256> kinds{};
    for (std::size_t c = 0; c < kinds.size(); ++c) {
        kinds[c] = c < 0x20 ? byte_kind::unicode_escape : c < 0x80 ? byte_kind::plain : byte_kind::not_ascii;
    }
    for (const unsigned char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) {
        kinds[c] = byte_kind::short_escape;
    }
    return kinds;
}();

char short_escape_of(unsigned char c) {
    switch (c) {
        case '\b':
            return 'b';
        case '\f':
            return 'f';
        case '\n':
            return 'n';
        case '\r':
            return 'r';
        case '\t':
            return 't';
        default:
            return static_cast<char>(c);  // '"' and '\\' stand for themselves
    }
}

// Writes a string as the library does when every byte is ASCII, and reports false, leaving `out`
// as it was, at the first byte that is not: only the library decides what replaces a byte sequence
// that is not UTF-8. Runs of bytes that need no escape are copied at once; log lines carry whole
// response bodies, so this is the bulk of what a message costs.
bool write_ascii_string(std::string& out, const std::string& text) {
    const auto start = out.size();
    out.reserve(start + text.size() + text.size() / 8 + 2);
    out += '"';
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t plain_from = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto kind = byte_kinds[bytes[i]];
        if (kind == byte_kind::plain) {
            continue;
        }
        if (kind == byte_kind::not_ascii) {
            out.resize(start);
            return false;
        }
        out.append(text, plain_from, i - plain_from);
        plain_from = i + 1;
        if (kind == byte_kind::short_escape) {
            const char escaped[2] = {'\\', short_escape_of(bytes[i])};
            out.append(escaped, 2);
        } else {
            constexpr const char* hex = "0123456789abcdef";
            const char escaped[6] = {'\\', 'u', '0', '0', hex[bytes[i] >> 4], hex[bytes[i] & 0xF]};
            out.append(escaped, 6);
        }
    }
    out.append(text, plain_from);
    out += '"';
    return true;
}

// The library's compact form, byte for byte: containers, integers and ASCII strings are written
// here, every other value by the library itself.
void write_value(std::string& out, const json& value) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [name, member] : value.get_ref<const json::object_t&>()) {
            if (!first) {
                out += ',';
            }
            first = false;
            append_string(out, name);
            out += ':';
            write_value(out, member);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& element : value.get_ref<const json::array_t&>()) {
            if (!first) {
                out += ',';
            }
            first = false;
            write_value(out, element);
        }
        out += ']';
    } else if (value.is_string()) {
        append_string(out, value.get_ref<const json::string_t&>());
    } else if (value.is_number_integer()) {
        // Signed and unsigned alike: the library writes integers in plain decimal.
        out += value.is_number_unsigned() ? std::to_string(value.get<json::number_unsigned_t>())
                                          : std::to_string(value.get<json::number_integer_t>());
    } else {
        out += library_dump(value);
    }
}

}  // namespace

void append_string(std::string& out, const std::string& text) {
    if (!write_ascii_string(out, text)) {
        out += library_dump(json(text));
    }
}

void append_message(std::string& out, const libi18n::i18n_msg& message) {
    out += R"({"transport":)";
    append_string(out, message.transport_form);
    out += R"(,"text":)";
    append_string(out, message.english_text);
    out += '}';
}

json message_json(const libi18n::i18n_msg& message) {
    return json{{"transport", message.transport_form}, {"text", message.english_text}};
}

std::string dump(const json& value) {
    std::string out;
    write_value(out, value);
    return out;
}

libi18n::i18n_msg error_message(const std::exception& error) {
    return libi18n::i18n_strings::libi18n_error_generic(error.what());
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::messaging::detail
