#include "message_json.hpp"

#include <libi18n/i18n_strings.hpp>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::messaging::detail {

namespace {

std::string library_dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Eight bytes at a time: a mask whose lowest set bit lies in the first byte that is a control,
// '"', '\\' or not ASCII, zero if none is. Each term is exact in its lowest set bit (a borrow only
// carries upwards), so the lowest bit of their union is too.
constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t highs = 0x8080808080808080;
constexpr std::uint64_t zero_bytes(std::uint64_t v) { return (v - ones) & ~v & highs; }
constexpr std::uint64_t special_bytes(std::uint64_t w) {
    return (w & highs) | ((w - ones * 0x20) & ~w & highs) | zero_bytes(w ^ (ones * '"')) | zero_bytes(w ^ (ones * '\\'));
}

bool is_special(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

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
        case '"':
        case '\\':
            return static_cast<char>(c);
        default:
            return 0;  // a control written as \u00XX
    }
}

// Writes a string as the library does when every byte is ASCII, and reports false, leaving `out`
// as it was, at the first byte that is not: only the library decides what replaces a byte sequence
// that is not UTF-8. Log lines carry whole response bodies, pretty-printed ones full of quotes and
// line breaks, so this is the bulk of what a message costs: runs of bytes that stand for
// themselves are found eight bytes at a time and copied at once into room made beforehand.
bool write_ascii_string(std::string& out, const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    const auto start = out.size();
    out.resize(start + size + size / 4 + 2);
    std::size_t at = start;
    out[at++] = '"';
    std::size_t from = 0;
    for (;;) {
        std::size_t i = from;
        // The first byte of a word is its lowest only in little-endian order; elsewhere bytes are
        // looked at one by one.
        if constexpr (std::endian::native == std::endian::little) {
            for (; i + 8 <= size; i += 8) {
                std::uint64_t word;
                std::memcpy(&word, bytes + i, 8);
                if (const auto special = special_bytes(word); special != 0) {
                    i += static_cast<std::size_t>(std::countr_zero(special)) / 8;
                    break;
                }
            }
        }
        while (i < size && !is_special(bytes[i])) {
            ++i;
        }
        // Room for the run, one escape and the closing quote; what remains is likely alike.
        if (const std::size_t need = i - from + 7; out.size() - at < need) {
            out.resize(at + need + (size - i) + (size - i) / 2);
        }
        std::memcpy(out.data() + at, bytes + from, i - from);
        at += i - from;
        if (i == size) {
            break;
        }
        const unsigned char c = bytes[i];
        if (c >= 0x80) {
            out.resize(start);
            return false;
        }
        char* to = out.data() + at;
        *to++ = '\\';
        if (const char escaped = short_escape_of(c); escaped != 0) {
            *to++ = escaped;
        } else {
            constexpr const char* hex = "0123456789abcdef";
            *to++ = 'u';
            *to++ = '0';
            *to++ = '0';
            *to++ = hex[c >> 4];
            *to++ = hex[c & 0xF];
        }
        at = static_cast<std::size_t>(to - out.data());
        from = i + 1;
    }
    out[at++] = '"';
    out.resize(at);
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

std::string& object_writer::member(std::string_view name) {
    out += first ? "\"" : ",\"";
    first = false;
    out += name;
    out += "\":";
    return out;
}

object_writer& object_writer::text(std::string_view name, const std::string& value) {
    append_string(member(name), value);
    return *this;
}

object_writer& object_writer::integer(std::string_view name, std::int64_t value) {
    member(name) += std::to_string(value);
    return *this;
}

object_writer& object_writer::flag(std::string_view name, bool value) {
    member(name) += value ? "true" : "false";
    return *this;
}

object_writer& object_writer::decimal(std::string_view name, double value) {
    member(name) += library_dump(json(value));
    return *this;
}

object_writer& object_writer::message(std::string_view name, const libi18n::i18n_msg& value) {
    append_message(member(name), value);
    return *this;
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
