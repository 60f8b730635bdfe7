#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <libi18n/i18n_msg.hpp>
#include <libzorihelper/meta_scan_result.hpp>
#include <redfish/redfish_rest_client.hpp>
#include <redfish/settings/metascan_sections.hpp>

namespace tarvolin::monitoring_modules::redfish {

// What one entry of a meta-scan's result costs its call, counted from the texts it is made of
// before any is copied: the copies the result holds (the display text as transport form and as
// English text, each setting's key and value, with the allocator's share of every block, as a
// parsed document is counted), and the bytes it adds to the result's message, the comma before it
// included, as the message writes texts.
class entry_cost final {
public:
    // The display text is the pieces joined; the settings are keyed "<section>.<group>.<field>",
    // as a group's to_map keys them.
    entry_cost(std::initializer_list<std::string_view> display, std::string_view section, std::string_view group);
    void add_setting(std::string_view field, std::string_view value);

    std::size_t held() const noexcept { return held_bytes; }
    std::size_t message() const noexcept { return message_bytes; }

private:
    std::size_t held_bytes;
    std::size_t message_bytes;
    std::size_t settings = 0;
    // "<section>.<group>.": its bytes, and what it adds to a key's size as the message writes it.
    std::size_t key_prefix_size;
    std::size_t key_prefix_written;
};

// The entries of a meta-scan's result, held to its call's bounds: each entry counts against the
// entries one meta-scan may list (MAX_METASCAN_ENTRIES, exceptions::entry_limit_exceeded), and
// what it holds and adds to the message counts with the client's documents against the call's
// budget (MAX_CALL_DOCUMENT_BYTES, exceptions::memory_limit_exceeded). So the documents, the
// entries and the message written from them stay within that budget together. An entry is refused
// before any of it is copied; a list cut short would pass for the whole one.
class metascan_entries final {
public:
    metascan_entries(libzorihelper::responses::meta_scan_result& result, redfish_rest_client& client) noexcept
        : result(result), client(client) {}

    // An entry whose display text is the pieces joined (views into the group's fields may be
    // among them) and whose settings are the group's to_map(section), into which its fields move
    // when it is given as an rvalue.
    template <class Group>
    void add(std::initializer_list<std::string_view> display, Group&& group, const std::string& section) {
        count_entry();
        entry_cost cost{display, section, std::remove_cvref_t<Group>::GROUP_NAME};
        group.visit([&cost](std::string_view field, const std::string& value) { cost.add_setting(field, value); });
        client.hold(cost.held() + cost.message());
        const auto text = joined(display);
        result.add_entry(libi18n::i18n_msg::create_untranslated(text), std::forward<Group>(group).to_map(section));
    }

private:
    void count_entry() const;
    static std::string joined(std::initializer_list<std::string_view> pieces);

    libzorihelper::responses::meta_scan_result& result;
    redfish_rest_client& client;
};

}  // namespace tarvolin::monitoring_modules::redfish
