#include "metascan_entries.hpp"

#include <algorithm>
#include <string>

#include <libstringutils/json_text.hpp>
#include <redfish/call_limits.hpp>
#include <redfish/exceptions.hpp>

namespace tarvolin::monitoring_modules::redfish {

namespace {

using libstringutils::json_string_size;

// Blocks of glibc's malloc on a 64-bit machine: the request and an 8-byte header, rounded up to
// 16 bytes, at least 32.
constexpr std::size_t heap_block(std::size_t request) {
    return std::max<std::size_t>(32, (request + 8 + 15) & ~std::size_t{15});
}

// The characters of a copied text; libstdc++ keeps up to 15 in the string itself.
constexpr std::size_t characters(std::size_t size) {
    return size > 15 ? heap_block(size + 1) : 0;
}

// A setting of the result's ordered map: the tree node's colour and three links, key and value.
constexpr std::size_t setting_node = heap_block(4 * sizeof(void*) + 2 * sizeof(std::string));

// The entry's record, twice: the list of entries doubles its room as it grows.
constexpr std::size_t entry_record = 2 * sizeof(libzorihelper::responses::meta_scan_entry);

// {"display":{"transport":T,"text":E},"settings":{...}} and the comma before it.
constexpr std::size_t entry_frame = sizeof(R"(,{"display":{"transport":,"text":},"settings":{}})") - 1;

}  // namespace

entry_cost::entry_cost(std::initializer_list<std::string_view> display, std::string_view section,
                       std::string_view group)
    : key_prefix_size(section.size() + group.size() + 2),
      // Without the quotes: the prefix is the start of a string.
      key_prefix_written(json_string_size(section) + json_string_size(group) - 2) {
    std::size_t size = 0;
    std::size_t written = 2;
    for (const auto piece : display) {
        size += piece.size();
        written += json_string_size(piece) - 2;
    }
    held_bytes = entry_record + 2 * characters(size);
    message_bytes = entry_frame + 2 * written;
}

void entry_cost::add_setting(std::string_view field, std::string_view value) {
    held_bytes += setting_node + characters(key_prefix_size + field.size()) + characters(value.size());
    // The colon, and the comma before every setting but the first.
    message_bytes += (settings == 0 ? 1 : 2) + key_prefix_written + json_string_size(field) + json_string_size(value);
    ++settings;
}

void metascan_entries::count_entry() const {
    if (result.entries().size() >= MAX_METASCAN_ENTRIES) {
        throw exceptions::entry_limit_exceeded(std::to_string(MAX_METASCAN_ENTRIES));
    }
}

std::string metascan_entries::joined(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (const auto piece : pieces) {
        size += piece.size();
    }
    std::string text;
    text.reserve(size);
    for (const auto piece : pieces) {
        text += piece;
    }
    return text;
}

}  // namespace tarvolin::monitoring_modules::redfish
