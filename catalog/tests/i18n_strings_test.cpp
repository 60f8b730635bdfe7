/*
 * Checks the generated message objects of the six namespaces through the index of entries, each of
 * which gives its namespace, object name, key, placeholder count, English text and a call that
 * makes a message. The tests cover totals, placeholders, names, order and the two forms of a
 * message: the English text and the transport form. Some rely on what others establish, for
 * instance that names are unique within a namespace or that each placeholder occurs in its text. A
 * few objects are also used directly by name, one of them before the tests start.
 */
#include <catalog_test_index.hpp>

#include <libresthelper/i18n_strings.hpp>
#include <redfish/i18n_strings.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules;
using catalog_test_index::entries;
using catalog_test_index::entry_ref;

// Built during static initialisation of this unit: the entries must be usable by then.
const libi18n::i18n_msg early_message = redfish::i18n_strings::error_service_not_found_in("Chassis", "/redfish/v1");

// Keeps the order of the index, which the order test depends on. The pointers refer to the
// elements of the index itself, so nothing is copied.
std::vector<const entry_ref*> entries_of(const std::string& ns) {
    std::vector<const entry_ref*> result;
    for (const auto& entry : entries) {
        if (entry.ns == ns) {
            result.push_back(&entry);
        }
    }
    return result;
}

std::string placeholder(unsigned index) {
    return "%" + std::to_string(index) + ":s";
}

TEST(catalog, namespaces_hold_the_stated_number_of_entries) {
    const std::map<std::string, std::size_t> expected{{"libzorihelper", 33}, {"libi18n", 1},       {"libparser", 2},
                                                      {"libresthelper", 20}, {"libjsonparser", 6}, {"redfish", 240}};
    std::map<std::string, std::size_t> actual;
    for (const auto& entry : entries) {
        // A namespace seen for the first time starts at zero, so one that is not expected shows up
        // as an additional member and fails the comparison.
        ++actual[entry.ns];
    }
    EXPECT_EQ(actual, expected);
    // The 240 entries of redfish and the 62 of the five libraries: 33 + 1 + 2 + 20 + 6 = 62.
    EXPECT_EQ(entries.size(), 302u);
}

TEST(catalog, placeholder_counts_match_the_stated_distribution) {
    std::map<unsigned, int> keys;
    std::map<unsigned, int> objects;
    for (const auto& entry : entries) {
        // Counts all namespaces, while the other map counts redfish alone. Library entries appear
        // again in redfish and so count twice here; the differences 9, 36, 15 and 2 are the 62
        // library entries.
        ++objects[entry.n];
        if (entry.ns == "redfish") {
            ++keys[entry.n];
        }
    }
    // The parentheses around the map are needed because the preprocessor would otherwise split the
    // macro's arguments at the commas inside the braces.
    EXPECT_EQ(keys, (std::map<unsigned, int>{{0, 173}, {1, 45}, {2, 19}, {3, 3}}));
    EXPECT_EQ(objects, (std::map<unsigned, int>{{0, 182}, {1, 81}, {2, 34}, {3, 5}}));
}

TEST(catalog, every_text_uses_each_placeholder_once_in_order_and_no_other_percent) {
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.ns + "::" + entry.object_name);
        const std::string& text = *entry.english_text;
        // Together with the search below, which finds each of the n placeholders exactly once,
        // this leaves no percent sign for anything else.
        EXPECT_EQ(static_cast<unsigned>(std::count(text.begin(), text.end(), '%')), entry.n);
        std::size_t previous = 0;
        for (unsigned i = 0; i < entry.n; ++i) {
            const std::size_t found = text.find(placeholder(i));
            // Has to stop the test: with npos, found + 1 would wrap to 0 and the next search would
            // start over from the beginning.
            ASSERT_NE(found, std::string::npos) << placeholder(i);
            EXPECT_EQ(text.find(placeholder(i), found + 1), std::string::npos) << placeholder(i) << " twice";
            // The first placeholder is exempt because it may stand at position 0, which is not
            // greater than the initial value of previous. The order is required of the English
            // texts only; translations may swap arguments.
            EXPECT_TRUE(i == 0 || found > previous) << placeholder(i) << " out of order";
            previous = found;
        }
    }
}

TEST(catalog, object_names_follow_the_keys_and_are_unique) {
    std::map<std::string, std::set<std::string>> names;
    std::set<std::string> other_characters;
    for (const auto& entry : entries) {
        SCOPED_TRACE(*entry.key);
        std::string expected = *entry.key;
        // A minus cannot stand in a C++ identifier, so "lookup.lookup_powerstate.-1" becomes
        // "lookup_lookup_powerstate_neg1" once the dots are replaced too.
        if (const auto minus = expected.find("-1"); minus != std::string::npos) {
            expected.replace(minus, 2, "neg1");
        }
        std::replace(expected.begin(), expected.end(), '.', '_');
        EXPECT_EQ(entry.object_name, expected);
        // Names are kept per namespace, since a library's entry has the same name in redfish.
        // Within one namespace, keys such as "a.b" and "a_b" would collide.
        EXPECT_TRUE(names[entry.ns].insert(entry.object_name).second) << "duplicate name";
        for (const char c : *entry.key) {
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) {
                other_characters.insert(*entry.key);
            }
        }
    }
    EXPECT_EQ(other_characters, std::set<std::string>{"lookup.lookup_powerstate.-1"});
    EXPECT_EQ(redfish::i18n_strings::lookup_lookup_powerstate_neg1.key, "lookup.lookup_powerstate.-1");
}

TEST(catalog, keys_fall_into_the_stated_families) {
    const std::vector<std::string> libraries{"libzorihelper", "libresthelper", "libjsonparser", "libparser", "libi18n"};
    const std::vector<std::string> groups{"connection_group",           "credentials_group",
                                          "httpproxygroup",             "power_supply_metascan_group",
                                          "system_health_metascan_group", "virtual_disk_metascan_group"};
    const std::vector<std::string> sensors{"power_supply_sensor", "system_health_sensor", "virtual_disk_sensor"};
    // The suffix closes the prefix, so that a longer first part that merely begins with a listed
    // name does not match.
    auto starts_with_one_of = [](const std::string& key, const std::vector<std::string>& prefixes,
                                 const std::string& suffix) {
        return std::any_of(prefixes.begin(), prefixes.end(),
                           [&](const std::string& prefix) { return key.starts_with(prefix + suffix); });
    };
    // The first match wins, so the order counts. "module.display" has one dot and ends in
    // ".display", and would be taken for a section if the module test did not come earlier; the
    // same goes for a sensor's display name.
    auto family_of = [&](const std::string& key) -> std::string {
        for (const auto& library : libraries) {
            if (key.starts_with(library + ".error.")) {
                return library + ".error";
            }
        }
        const auto dots = std::count(key.begin(), key.end(), '.');
        if (key.starts_with("error.")) return "error";
        if (key.starts_with("metascan.")) return "metascan";
        if (key.starts_with("channel.")) return "channel";
        if (key.starts_with("lookup.status_code.")) return "status_code";
        if (key.starts_with("lookup.lookup_")) return "lookup";
        if (key.starts_with("module.")) return "module";
        if (starts_with_one_of(key, sensors, ".")) return "sensor";
        // The number of dots parts a group's settings from its heading:
        // "connection_group.port.help" has two and is a setting, while a key made of the group and
        // "display" has one and falls through to the section test.
        if (starts_with_one_of(key, groups, ".") && dots >= 2) return "setting";
        if (dots == 1 && key.ends_with(".display")) return "section";
        // Not among the expected families, so a key that fits no rule fails the comparison instead
        // of being dropped.
        return "unknown";
    };
    std::map<std::string, int> counts;
    for (const auto* entry : entries_of("redfish")) {
        ++counts[family_of(*entry->key)];
    }
    // Families go by the key's prefix, not by namespace: libjsonparser.error counts 7 although
    // that namespace has 6 entries, and libresthelper.error 19 although its namespace has 20,
    // because of the content type error. The numbers add up to 240.
    const std::map<std::string, int> expected{
        {"libzorihelper.error", 33}, {"libresthelper.error", 19}, {"libjsonparser.error", 7},
        {"libparser.error", 2},      {"libi18n.error", 1},        {"error", 15},
        {"metascan", 4},             {"channel", 22},             {"sensor", 9},
        {"section", 5},              {"setting", 46},             {"lookup", 9},
        {"status_code", 66},         {"module", 2}};
    EXPECT_EQ(counts, expected);
}

TEST(catalog, library_entries_repeat_in_redfish_with_the_same_key_text_and_count) {
    std::map<std::string, const entry_ref*> redfish_entries;
    for (const auto* entry : entries_of("redfish")) {
        redfish_entries[entry->object_name] = entry;
    }
    // Commas and brackets also play a part in the transport form, so equal results show that both
    // entries treat them alike. Three arguments are enough for each entry, as no count exceeds 3.
    const std::vector<std::string> arguments{"a,b", "[c]", "d:e"};
    for (const auto& entry : entries) {
        if (entry.ns == "redfish") {
            continue;
        }
        SCOPED_TRACE(entry.ns + "::" + entry.object_name);
        const auto found = redfish_entries.find(entry.object_name);
        // Ends the test on a missing entry, because the lines below dereference the iterator.
        ASSERT_NE(found, redfish_entries.end());
        EXPECT_EQ(*found->second->key, *entry.key);
        EXPECT_EQ(*found->second->english_text, *entry.english_text);
        EXPECT_EQ(found->second->n, entry.n);
        EXPECT_EQ(found->second->call(arguments), entry.call(arguments));
    }
}

TEST(catalog, library_namespaces_keep_their_order) {
    auto object_names = [](const std::string& ns) {
        std::vector<std::string> names;
        for (const auto* entry : entries_of(ns)) {
            names.push_back(entry->object_name);
        }
        return names;
    };
    EXPECT_EQ(object_names("libparser"),
              (std::vector<std::string>{"libparser_error_empty_result", "libparser_error_unexpected_type"}));
    EXPECT_EQ(object_names("libjsonparser"),
              (std::vector<std::string>{"libjsonparser_error_conversion", "libjsonparser_error_parse",
                                        "libjsonparser_error_query", "libjsonparser_error_unexpected_array",
                                        "libjsonparser_error_invalid_schema", "libjsonparser_error_validation"}));
    // For the longer lists only the ends and, for redfish, two positions inside are fixed; an
    // entry added before position 20 or 29 shifts what stands there and fails the test.
    const auto rest = object_names("libresthelper");
    EXPECT_EQ(rest.front(), "libjsonparser_error_invalid_content_type");
    EXPECT_EQ(rest.back(), "libresthelper_error_variable_name_empty");
    const auto framework = object_names("libzorihelper");
    EXPECT_EQ(framework.front(), "libzorihelper_error_sensor_registry");
    EXPECT_EQ(framework.back(), "libzorihelper_error_invalid_reverse_lookup_value");
    const auto module = object_names("redfish");
    EXPECT_EQ(module.front(), "libjsonparser_error_invalid_content_type");
    EXPECT_EQ(module[20], "httpproxy_display");
    EXPECT_EQ(module[29], "lookup_status_code_0");
    EXPECT_EQ(module.back(), "lookup_lookup_powerstate_3");
}

TEST(catalog, every_entry_makes_its_message) {
    const std::vector<std::string> arguments{"x#0", "y,1", "z]2"};
    // The same arguments as they must appear in the transport form, with a backslash before "#",
    // "," and "]". The English text takes them unescaped.
    const std::vector<std::string> escaped{"x\\#0", "y\\,1", "z\\]2"};
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.ns + "::" + entry.object_name);
        std::string english = *entry.english_text;
        // An entry with two placeholders gives "#:key[x\#0,y\,1]", where only the bare comma
        // separates arguments; one without placeholders still ends in "[]".
        std::string transport = "#:" + *entry.key + "[";
        for (unsigned i = 0; i < entry.n; ++i) {
            // The result of find is used unchecked, since another test establishes that each
            // placeholder is present. No argument contains a percent sign, so inserted text is not
            // mistaken for a later placeholder.
            english.replace(english.find(placeholder(i)), placeholder(i).size(), arguments[i]);
            transport += (i == 0 ? "" : ",") + escaped[i];
        }
        transport += "]";
        const libi18n::i18n_msg message = entry.call(arguments);
        EXPECT_EQ(message.english_text, english);
        EXPECT_EQ(message.transport_form, transport);
    }
}

TEST(catalog, special_texts_are_stored_byte_for_byte) {
    const std::string ghost = "\xF0\x9F\x91\xBB";
    struct text_case {
        // Refers to the entry's own string, which outlives the test because the entries are
        // namespace-scope objects.
        const std::string& actual;
        std::string expected;
    };
    // Chosen for what could be altered on the way into a C++ literal: multi-byte characters,
    // backslashes, double and single quotes, and markup in brackets.
    const std::vector<text_case> cases{
        {redfish::i18n_strings::httpproxy_display.english_text,
         ghost + " Shared HTTP Proxy - this is an invisible shared setting " + ghost},
        {libi18n::i18n_strings::libi18n_error_generic.english_text,
         "An error occurred. For more information, check the \\Logs\\sensors subfolder of the VOTH data directory "
         "on the probe system. If you have not enabled debug options, activate Store result under Debug Options in "
         "the settings of the sensor, rescan, and check the \\Logs\\sensors subfolder of the VOTH data directory on "
         "the probe system. %0:s"},
        {libparser::i18n_strings::libparser_error_empty_result.english_text, "The queried field \"%0:s\" is empty."},
        {redfish::i18n_strings::channel_drives_ok.english_text, "Physical Disks \"OK\""},
        {redfish::i18n_strings::channel_drives_critical.english_text, "Physical Disks \"Critical\""},
        {redfish::i18n_strings::error_resource_invalid.english_text,
         "The request to the Redfish resource \"%0:s\" returned an invalid status. If this persists, check your "
         "Redfish installation and contact the Tarvolin support team."},
        {libzorihelper::i18n_strings::libzorihelper_error_setting_selection_parse_error.english_text,
         "Value \"%0:s\" could not be parsed into selection type \"%1:s\"."},
        {libzorihelper::i18n_strings::libzorihelper_error_template_specialization_missing.english_text,
         "Template specialization is missing the type: \"%0:s\""},
        {libresthelper::i18n_strings::libjsonparser_error_invalid_content_type.english_text,
         "Invalid Content-Type: REST response did return unsupported Content-Type '%0:s'."},
        {redfish::i18n_strings::lookup_status_code_418.english_text, "I'm a teapot"},
        {redfish::i18n_strings::connection_group_port_help.english_text,
         "Enter the port for the connection to the Redfish system. The default port for secure connections is "
         "[i]443[/i].[br][br][b]Note:[/b] VOTH supports the port numbers [i]1[/i]-[i]65535[/i]."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.actual, c.expected);
    }
    const std::string& proxy = redfish::i18n_strings::httpproxy_display.english_text;
    EXPECT_TRUE(proxy.starts_with(ghost) && proxy.ends_with(ghost));
}

// The key begins with the parser's name, so its prefix alone would suggest the wrong namespace.
TEST(catalog, invalid_content_type_stands_with_the_rest_client_not_the_json_parser) {
    for (const auto& entry : entries) {
        if (*entry.key == "libjsonparser.error.invalid_content_type") {
            EXPECT_TRUE(entry.ns == "libresthelper" || entry.ns == "redfish") << entry.ns;
        }
    }
}

TEST(catalog, entries_work_during_static_initialisation) {
    // The message was built from its entry before the tests ran; an entry whose strings were not
    // yet constructed at that point would show here as a wrong text or key. The slashes in the
    // second argument are not escaped.
    EXPECT_EQ(early_message.english_text, "No 'Chassis' service found in /redfish/v1.");
    EXPECT_EQ(early_message.transport_form, "#:error.service_not_found_in[Chassis,/redfish/v1]");
}

}  // namespace
