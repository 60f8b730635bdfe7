/*
 * Checks how settings aggregates are built from a block of key and value texts: which keys they
 * ask for, in which order, through which getter, and with which error they stop. The key lists
 * spell out the expected reading order, block_with adds a sensor's own keys to a working
 * connection block, and aggregates() lets one loop run over several types. A test typically
 * changes an entry, constructs an aggregate, then looks at its members, the exception or the
 * block's log in asked. That log belongs to the block, so tests that look at it start from a new
 * one. The last tests follow groups the other way, into maps of full keys and back into sensors.
 */
#include <redfish/settings/aggregates.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <libzorihelper/exceptions.hpp>

#include "support/map_settings.hpp"

namespace {

namespace mm = tarvolin::monitoring_modules;
namespace rs = mm::redfish::settings;
namespace zx = mm::libzorihelper::utils::exceptions;
using mm::redfish::testing::connection_block;
using mm::redfish::testing::map_settings;
using strings = std::vector<std::string>;

// Order matters here: the list is compared as a sequence with the keys asked for, and these six
// come before the connection keys for every aggregate in aggregates().
const strings BASE_KEYS{"host", "logging", "timeout", "tarvolincloudapikey", "ipversion", "interval"};
// Also in reading order, so protocol is the ninth key asked for: six base keys, user and password,
// then protocol. Every key here must be present in a block, even when its text may be empty.
const strings CONNECTION_KEYS{
    "redfish_credentials_section.credentials_group.user",  "redfish_credentials_section.credentials_group.password",
    "redfish_credentials_section.connection_group.protocol", "redfish_credentials_section.connection_group.port",
    "httpproxy.httpproxygroup.name",                        "httpproxy.httpproxygroup.port",
    "httpproxy.httpproxygroup.user",                        "httpproxy.httpproxygroup.password"};

// The prefix must bring its own trailing dot, as nothing is put between it and the field: "a.b."
// with "path" gives "a.b.path". Field order is kept, and no fields give an empty list.
strings prefixed(const std::string& prefix, const strings& fields) {
    strings keys;
    for (const auto& f : fields) {
        keys.push_back(prefix + f);
    }
    return keys;
}

// Serves two checks: the order in which the sensor reads its group, and the exact set of keys that
// to_map produces. A new field in the group has to be added here at the position where it is read.
const strings POWER_SUPPLY_KEYS = prefixed("power_supply_metascan_section.power_supply_metascan_group.",
                                           {"path", "memberid", "name", "model", "manufacturer", "serialnumber"});
const strings SYSTEM_HEALTH_KEYS =
    prefixed("system_health_metascan_section.system_health_metascan_group.",
             {"path", "uuid", "name", "model", "manufacturer", "serialnumber", "assettag"});
// The disk's own fields carry a disk_ prefix where the other two groups have plain path and name,
// and the system it belongs to adds three more, giving eight keys.
const strings VIRTUAL_DISK_KEYS =
    prefixed("virtual_disk_metascan_section.virtual_disk_metascan_group.",
             {"disk_path", "disk_name", "capacity", "raid_level", "physical_disk_count", "system_path", "system_uuid",
              "system_name"});

// Joins the lists in the order given and keeps duplicates, so a key read twice still shows up as a
// difference when the result is compared with the asked keys.
strings concat(std::initializer_list<strings> parts) {
    strings all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// Each group key gets a text that contains the key itself, so two fields swapped while reading
// would show up as a wrong value. With an empty list the result is the plain connection block.
map_settings block_with(const strings& group_keys) {
    auto block = connection_block();
    for (const auto& key : group_keys) {
        block.values[key] = "value of " + key;
    }
    return block;
}

// Hides the concrete aggregate type behind a function, so that differently typed aggregates fit in
// one vector. Calling build constructs the aggregate and drops it at once; what remains is the
// block's log, or the exception, which passes through to the caller.
struct aggregate_case {
    std::string name;
    std::function<void(const map_settings&)> build;
    strings group_keys;
    std::string sensor_name;
    std::string version;
};

// Aggregate must be named explicitly, as no argument mentions it. It has to be constructible from
// a map_settings and offer SENSOR_NAME and VERSION as static members, which are copied into
// strings here.
template <typename Aggregate>
aggregate_case aggregate(std::string name, strings group_keys) {
    return {std::move(name), [](const map_settings& block) { Aggregate{block}; }, std::move(group_keys),
            Aggregate::SENSOR_NAME, Aggregate::VERSION};
}

const std::vector<aggregate_case>& aggregates() {
    // Built on the first call and shared by all later ones. As the calls come from running tests,
    // the key lists above are already initialised when they are copied in. The order is relied on
    // by the name test, which pairs entries by index; an empty key list means that nothing is read
    // beyond the base and connection keys.
    static const std::vector<aggregate_case> cases{
        aggregate<rs::power_supply_sensor>("power_supply_sensor", POWER_SUPPLY_KEYS),
        aggregate<rs::system_health_sensor>("system_health_sensor", SYSTEM_HEALTH_KEYS),
        aggregate<rs::virtual_disk_sensor>("virtual_disk_sensor", VIRTUAL_DISK_KEYS),
        aggregate<rs::power_supply_metascan>("power_supply_metascan", {}),
        aggregate<rs::system_health_metascan>("system_health_metascan", {}),
        aggregate<rs::virtual_disk_metascan>("virtual_disk_metascan", {}),
        aggregate<rs::redfish_check>("redfish_check", {}),
    };
    return cases;
}

TEST(settings_aggregates, read_every_key_once_in_order_passwords_through_the_secret_getter) {
    for (const auto& c : aggregates()) {
        SCOPED_TRACE(c.name);
        // A new block for each aggregate keeps the log of one construction apart from the next.
        // The block is const, yet its log is filled while it is read.
        const auto block = block_with(c.group_keys);
        ASSERT_NO_THROW(c.build(block));
        // Comparing whole sequences catches a missing, additional, repeated or reordered read at
        // once. For power_supply_sensor that is 6 + 8 + 6 = 20 keys, for redfish_check just 14.
        EXPECT_EQ(block.asked_keys(), concat({BASE_KEYS, CONNECTION_KEYS, c.group_keys}));
        for (const auto& request : block.asked) {
            // The dot in ".password" ties the match to a complete last key part. The equality
            // below works both ways: a password through the plain getter fails, and so does a
            // plain text such as the user through the secret one.
            const bool secret = request.key == "tarvolincloudapikey" || request.key.ends_with(".password");
            EXPECT_EQ(request.secret, secret) << request.key;
        }
    }
}

TEST(settings_aggregates, carry_their_names_and_the_module_version) {
    // Must list the aggregates in the same order as aggregates(). The three sensors have readable
    // names, while the meta-scans and the check use their identifier.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"power_supply_sensor", "Redfish Power Supply"}, {"system_health_sensor", "Redfish System Health"},
        {"virtual_disk_sensor", "Redfish Virtual Disk"}, {"power_supply_metascan", "power_supply_metascan"},
        {"system_health_metascan", "system_health_metascan"}, {"virtual_disk_metascan", "virtual_disk_metascan"},
        {"redfish_check", "redfish_check"}};
    // Stops the test on a length mismatch, since the loop below uses one index for both vectors.
    ASSERT_EQ(aggregates().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(aggregates()[i].sensor_name, expected[i].second);
        EXPECT_EQ(aggregates()[i].version, "0.79.0.15989");
    }
}

TEST(settings_aggregates, group_and_section_names_are_the_module_descriptions) {
    // These constants become parts of the full setting keys, as in section.group.field, so
    // renaming one changes the keys under which values are looked up and sent.
    const std::vector<std::pair<std::string, std::string>> names{
        {rs::credentials_group::GROUP_NAME, "credentials_group"},
        {rs::connection_group::GROUP_NAME, "connection_group"},
        {rs::redfish_credentials_section::SECTION_NAME, "redfish_credentials_section"},
        {rs::httpproxygroup::GROUP_NAME, "httpproxygroup"},
        {rs::httpproxy::SECTION_NAME, "httpproxy"},
        {rs::power_supply_metascan_group::GROUP_NAME, "power_supply_metascan_group"},
        {rs::power_supply_metascan_section::SECTION_NAME, "power_supply_metascan_section"},
        {rs::system_health_metascan_group::GROUP_NAME, "system_health_metascan_group"},
        {rs::system_health_metascan_section::SECTION_NAME, "system_health_metascan_section"},
        {rs::virtual_disk_metascan_group::GROUP_NAME, "virtual_disk_metascan_group"},
        {rs::virtual_disk_metascan_section::SECTION_NAME, "virtual_disk_metascan_section"},
    };
    for (const auto& [constant, text] : names) {
        EXPECT_EQ(constant, text);
    }
}

// Every key of a sensor's group is required, also those the sensor never uses; meta-scans and the
// check need none.
TEST(settings_aggregates, a_missing_key_fails_with_its_full_name) {
    for (const auto& c : aggregates()) {
        // One key is dropped per round, on a rebuilt block, which makes 8 + 6 = 14 constructions
        // for power_supply_sensor and 8 for redfish_check. The base keys are not part of this
        // loop.
        for (const auto& missing : concat({CONNECTION_KEYS, c.group_keys})) {
            SCOPED_TRACE(c.name + " without " + missing);
            auto block = block_with(c.group_keys);
            // The key is erased from both maps because passwords may be held in secrets and other
            // texts in values; erasing a key that is not there does nothing.
            block.values.erase(missing);
            block.secrets.erase(missing);
            try {
                c.build(block);
                ADD_FAILURE() << "nothing raised";
            } catch (const zx::setting_not_available& e) {
                EXPECT_EQ(e.i18n_what().transport_form, "#:libzorihelper.error.setting_not_available[" + missing + "]");
            }
            // The failing key is itself logged, so it has to be the last entry. This also pins the
            // reading order: a constructor that collected all keys before checking them would fail
            // here.
            EXPECT_EQ(block.asked.back().key, missing);  // nothing is read after the failure
        }
    }
}

// The base settings come first, so their error wins over the module's own.
TEST(settings_aggregates, the_first_bad_setting_in_reading_order_decides) {
    auto block = connection_block();
    // Both texts are invalid, but logging is the second key read and protocol the ninth, so the
    // error must name "yes" and logging.
    block.values["logging"] = "yes";
    block.values["redfish_credentials_section.connection_group.protocol"] = "ftp";
    try {
        rs::redfish_check{block};
        ADD_FAILURE() << "nothing raised";
    } catch (const zx::setting_selection_parse_error& e) {
        EXPECT_EQ(e.i18n_what().transport_form, "#:libzorihelper.error.setting_selection_parse_error[yes,logging]");
    }

    // Starting over restores the protocol and the logging text. With name and port of the proxy
    // both gone, the log must end at name, which is read first.
    block = connection_block();
    block.values.erase("httpproxy.httpproxygroup.name");
    block.values.erase("httpproxy.httpproxygroup.port");
    EXPECT_THROW(rs::redfish_check{block}, zx::setting_not_available);
    EXPECT_EQ(block.asked.back().key, "httpproxy.httpproxygroup.name");
}

TEST(connection_settings, protocol_texts_are_matched_whole_and_case_sensitively) {
    const std::vector<std::pair<std::string, rs::protocol>> accepted{{"https", rs::protocol::https},
                                                                     {"http", rs::protocol::http}};
    for (const auto& [text, protocol] : accepted) {
        SCOPED_TRACE(text);
        auto block = connection_block();
        block.values["redfish_credentials_section.connection_group.protocol"] = text;
        EXPECT_EQ(rs::redfish_check{block}.credentials_section.connection.protocol, protocol);
        EXPECT_EQ(rs::protocol_name(protocol), text);
    }
    // Covers other letter case, a space on either side, an empty text and an unknown word. A
    // parser that trimmed or lowercased its input would accept some of these and reach the failure
    // below.
    for (const std::string text : {"HTTPS", "Https", " https", "https ", "", "ftp"}) {
        SCOPED_TRACE(text);
        auto block = connection_block();
        block.values["redfish_credentials_section.connection_group.protocol"] = text;
        try {
            rs::redfish_check{block};
            ADD_FAILURE() << "nothing raised";
        } catch (const zx::setting_selection_parse_error& e) {
            EXPECT_EQ(std::string{e.what()},
                      "Value \"" + text + "\" could not be parsed into selection type \"protocol\".");
        }
    }
    // A number cast to the enum that matches neither accepted protocol gives an empty name instead
    // of an exception.
    EXPECT_EQ(rs::protocol_name(static_cast<rs::protocol>(2)), "");
}

TEST(connection_settings, the_connection_port_is_required_and_within_1_to_65535) {
    struct port_case {
        std::string text;
        std::optional<std::int64_t> port;  // empty: refused
    };
    // Both ends of the range are paired with their outer neighbours: 1 and 65535 are taken, 0 and
    // 65536 refused. A negative number and a text that is no number are refused with the same
    // exception family.
    const std::vector<port_case> cases{{"1", 1}, {"443", 443}, {"65535", 65535}, {"0", {}}, {"65536", {}},
                                       {"-1", {}}, {"x", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto block = connection_block();
        block.values["redfish_credentials_section.connection_group.port"] = c.text;
        if (c.port) {
            EXPECT_EQ(rs::redfish_check{block}.credentials_section.connection.port, *c.port);
        } else {
            EXPECT_THROW(rs::redfish_check{block}, mm::libi18n::i18n_exception);
        }
    }
    auto block = connection_block();
    // An empty text is told apart from a bad number: it ends in std::bad_optional_access, not in
    // an i18n_exception, so a caller that catches only the latter does not see it. The proxy's
    // port, in contrast, may be empty.
    block.values["redfish_credentials_section.connection_group.port"] = "";
    EXPECT_THROW(rs::redfish_check{block}, std::bad_optional_access);
}

TEST(connection_settings, texts_are_stored_as_given_and_the_proxy_port_may_be_empty) {
    auto block = connection_block();
    block.values["redfish_credentials_section.credentials_group.user"] = "";
    // The trailing space and the punctuation must survive, which shows that the password is
    // neither trimmed nor split. The empty user above is likewise accepted and kept.
    block.secrets["redfish_credentials_section.credentials_group.password"] = "p@ss:word ";
    block.values["httpproxy.httpproxygroup.name"] = "proxy.example";
    block.values["httpproxy.httpproxygroup.user"] = "puser";
    block.secrets["httpproxy.httpproxygroup.password"] = "ppass";
    const rs::redfish_check read{block};
    EXPECT_EQ(read.credentials_section.credentials.user, "");
    EXPECT_EQ(read.credentials_section.credentials.password.get_as_plaintext(), "p@ss:word ");
    EXPECT_EQ(read.proxy_section.group.name, "proxy.example");
    // The port key must exist in the block, yet an empty text is read as no port. Code that uses
    // the proxy therefore has to handle a missing value.
    EXPECT_EQ(read.proxy_section.group.port, std::nullopt);
    EXPECT_EQ(read.proxy_section.group.user, "puser");
    EXPECT_EQ(read.proxy_section.group.password.get_as_plaintext(), "ppass");
    EXPECT_EQ(read.host, "127.0.0.1");

    block.values["httpproxy.httpproxygroup.port"] = "8080";
    EXPECT_EQ(rs::redfish_check{block}.proxy_section.group.port, 8080);
    // Optional means only that the port may be empty; once a text is given, the upper limit of
    // 65535 applies as for the connection's port.
    block.values["httpproxy.httpproxygroup.port"] = "70000";
    EXPECT_THROW(rs::redfish_check{block}, mm::libi18n::i18n_exception);
}

// The message with which the check's settings refuse a block; nothing when they take it.
std::optional<mm::libi18n::i18n_msg> refusal_of(const map_settings& block) {
    try {
        // Only the exception matters, so the aggregate is dropped at once. Exceptions outside the
        // i18n_exception family are not caught and fail the calling test instead of counting as a
        // refusal.
        rs::redfish_check{block};
        return std::nullopt;
    } catch (const mm::libi18n::i18n_exception& e) {
        return e.i18n_what();
    }
}

// libcurl reads a scheme, a port or user information in the proxy's host as the proxy's type, port
// or credentials: the setting is a host name or address only, refused otherwise with its key and
// never quoted.
TEST(connection_settings, the_proxy_host_is_a_host_name_or_an_ip_address) {
    struct host_case {
        std::string host;
        std::string refusal;  // empty: accepted
    };
    const std::vector<host_case> cases{
        {"", ""},
        {"proxy.example", ""},
        {"proxy.example.", ""},
        {"proxy-1_a", ""},
        {"127.0.0.1", ""},
        {"::1", ""},
        {"[::1]", ""},
        {"[fe80::1:2]", ""},
        {"socks5h://127.0.0.1", "A scheme"},
        {"http://proxy.example", "A scheme"},
        {"puser:Hid3@proxy.example", "User information"},
        {"@proxy.example", "User information"},
        {"proxy.example:3128", "A port"},
        {"127.0.0.1:", "A port"},
        {"[::1]:3128", "A port"},
        {"proxy.example/path", "A path"},
        {"proxy.example?x", "A path"},
        {"proxy example", "A host name or an IP address is expected."},
        {"proxy..example", "A host name or an IP address is expected."},
        {"[proxy.example]", "A host name or an IP address is expected."},
        {"fe80::1%eth0", "A host name or an IP address is expected."},
        {"pr\xC3\xB6xy", "A host name or an IP address is expected."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        auto block = connection_block();
        block.values["httpproxy.httpproxygroup.name"] = c.host;
        if (c.refusal.empty()) {
            EXPECT_EQ(rs::redfish_check{block}.proxy_section.group.name, c.host);
            continue;
        }
        const auto message = refusal_of(block);
        ASSERT_TRUE(message) << "accepted";
        // rfind with position 0 can match only at the start, so this is a prefix test. The reason
        // that follows the key in the transport form is left open and checked through the English
        // text instead.
        EXPECT_EQ(
            message->transport_form.rfind("#:libzorihelper.error.setting_invalid[httpproxy.httpproxygroup.name,", 0),
            0u)
            << message->transport_form;
        EXPECT_NE(message->english_text.find(c.refusal), std::string::npos) << message->english_text;
        EXPECT_EQ(message->english_text.find(c.host), std::string::npos) << "the text is not quoted";
        // The name is checked as soon as it is read, so the proxy's port, user and password are
        // not asked for after a refusal.
        EXPECT_EQ(block.asked.back().key, "httpproxy.httpproxygroup.name") << "refused where it is read";
    }
}

// A user or password beyond 1,024 bytes is refused with its key and the limit, never quoted.
TEST(connection_settings, users_and_passwords_hold_at_most_1024_bytes) {
    const strings keys{"redfish_credentials_section.credentials_group.user",
                       "redfish_credentials_section.credentials_group.password", "httpproxy.httpproxygroup.user",
                       "httpproxy.httpproxygroup.password"};
    for (const auto& key : keys) {
        // The limit itself, one byte more, and a very large text. The last one shows that the
        // message stays short and gives the length as a number, whatever the size of the input.
        for (const std::size_t bytes : {1024U, 1025U, 10'000'000U}) {
            SCOPED_TRACE(key + " of " + std::to_string(bytes) + " bytes");
            auto block = connection_block();
            const std::string text(bytes, 'c');
            (key.ends_with(".password") ? block.secrets : block.values)[key] = text;
            const auto message = refusal_of(block);
            // The branch follows the constant while the expected message spells out 1024, so a
            // changed limit makes this test fail until both agree.
            if (bytes <= rs::MAX_CREDENTIAL_BYTES) {
                // The message is dereferenced only when the expectation fails, which is when it
                // holds a value; gtest does not evaluate the streamed part otherwise.
                EXPECT_FALSE(message) << message->english_text;
                continue;
            }
            ASSERT_TRUE(message) << "accepted";
            // For the proxy's user at 1025 bytes the ending is
            // "[httpproxy.httpproxygroup.user,1025,1024]": key, actual length, limit.
            EXPECT_EQ(message->transport_form,
                      "#:libzorihelper.error.string_too_long[" + key + "," + std::to_string(bytes) + ",1024]");
            EXPECT_EQ(message->english_text.find("cccc"), std::string::npos) << "the text is not quoted";
            EXPECT_EQ(block.asked.back().key, key) << "refused where it is read";
        }
    }
}

TEST(settings_aggregates, a_moved_aggregate_keeps_every_text_and_leaves_the_secrets_of_its_source) {
    auto block = block_with(POWER_SUPPLY_KEYS);
    block.secrets["tarvolincloudapikey"] = "api-key";
    block.secrets["httpproxy.httpproxygroup.password"] = "proxy-secret";
    rs::power_supply_sensor source{block};
    // The source is moved from one object, so plain texts may be taken over, while the three
    // secrets checked below must be readable in both objects afterwards.
    const rs::power_supply_sensor moved{std::move(source)};
    EXPECT_EQ(moved.host, "127.0.0.1");
    EXPECT_EQ(moved.credentials_section.credentials.user, "admin");
    EXPECT_EQ(moved.metascan_section.group.memberid, "value of " + POWER_SUPPLY_KEYS[1]);
    EXPECT_EQ(moved.credentials_section.credentials.password.get_as_plaintext(), "secret");
    EXPECT_EQ(moved.proxy_section.group.password.get_as_plaintext(), "proxy-secret");
    EXPECT_EQ(moved.cloud_api_key.get_as_plaintext(), "api-key");
    // NOLINTBEGIN(bugprone-use-after-move): secure strings are copied, never moved
    EXPECT_EQ(source.credentials_section.credentials.password.get_as_plaintext(), "secret");
    EXPECT_EQ(source.proxy_section.group.password.get_as_plaintext(), "proxy-secret");
    EXPECT_EQ(source.cloud_api_key.get_as_plaintext(), "api-key");
    // NOLINTEND(bugprone-use-after-move)
}

TEST(metascan_groups, to_map_keys_every_field_under_the_given_section) {
    // Fields left unset still appear in the map with an empty text. This is needed because a
    // sensor requires every key of its group and would refuse an entry that left out the empty
    // ones.
    const rs::power_supply_metascan_group empty;
    const auto map = empty.to_map(rs::power_supply_metascan_section::SECTION_NAME);
    // Equal size together with each expected key being present means that the map has exactly
    // these keys and no others.
    ASSERT_EQ(map.size(), POWER_SUPPLY_KEYS.size());
    for (const auto& key : POWER_SUPPLY_KEYS) {
        ASSERT_EQ(map.count(key), 1U) << key;
        EXPECT_EQ(map.at(key), "");
    }
    EXPECT_EQ(empty.to_map("other").count("other.power_supply_metascan_group.path"), 1U);
    // An empty section name is not treated specially: the dot after it stays, so the key starts
    // with a dot.
    EXPECT_EQ(empty.to_map("").count(".power_supply_metascan_group.serialnumber"), 1U);
    EXPECT_EQ(rs::system_health_metascan_group{}.to_map("s").size(), 7U);
    EXPECT_EQ(rs::virtual_disk_metascan_group{}.to_map("s").size(), 8U);
}

// visit shows what to_map gives, and to_map of a group given up moves its texts into the map.
TEST(metascan_groups, visit_and_a_moving_to_map_give_the_map_of_to_map) {
    // Takes the group by value, so moving out of it below leaves the caller's object intact. That
    // is why system can be filled further and used again after its check.
    const auto check = [](auto group) {
        const auto map = group.to_map("s");
        rs::setting_map visited;
        group.visit([&visited](std::string_view field, const std::string& value) {
            const auto key = "s." + decltype(group)::GROUP_NAME + "." + std::string(field);
            // emplace reports false for a key that is already there, so a field visited twice is
            // noticed even though the finished map would look right.
            EXPECT_TRUE(visited.emplace(key, value).second) << key;
        });
        EXPECT_EQ(visited, map);
        // The map to compare with was made before the group is given up, since the moving to_map
        // may leave its fields empty.
        EXPECT_EQ(std::move(group).to_map("s"), map);
        return map.size();
    };
    rs::power_supply_metascan_group psu;
    psu.path = "/p";
    // Forty characters exceed the internal buffer of common std::string implementations, so long
    // texts that own heap memory are moved as well as short ones such as "/p".
    psu.serialnumber = std::string(40, 's');
    EXPECT_EQ(check(psu), 6U);
    rs::system_health_metascan_group system;
    system.uuid = "u";
    system.assettag = std::string(40, 'a');
    EXPECT_EQ(check(system), 7U);
    rs::virtual_disk_metascan_group disk;
    disk.system_name = std::string(40, 'n');
    EXPECT_EQ(check(disk), 8U);

    system.name = std::string(40, 'x');
    const auto moved = std::move(system).to_map("s");
    EXPECT_EQ(moved.at("s.system_health_metascan_group.name"), std::string(40, 'x'));
    // An emptied source shows that the text was moved into the map; a copying to_map would give
    // the same map but leave the name in place.
    EXPECT_TRUE(system.name.empty());  // NOLINT(bugprone-use-after-move): shows the move
}

// What a meta-scan sends is what the sensor made from its entry reads back, byte for byte.
TEST(metascan_groups, a_sensor_reads_back_exactly_the_values_of_its_entry) {
    rs::power_supply_metascan_section power_supply;
    auto& psu = power_supply.group;
    psu.path = "/redfish/v1/Chassis/1/Power";
    psu.memberid = "0";
    // The values contain what a key or text format could trip over: dots, which also separate the
    // key parts, spaces, a slash, a colon and a two-byte UTF-8 character.
    psu.name = "PSU 1.0 \xC3\xA9";
    psu.model = "M.x";
    psu.serialnumber = "S/N: 1";  // the manufacturer stays empty
    rs::system_health_metascan_section system_health;
    system_health.group.path = "/redfish/v1/Systems/1";
    system_health.group.uuid = "uuid";
    system_health.group.name = "a.b";
    system_health.group.assettag = "tag";
    rs::virtual_disk_metascan_group disk;
    disk.disk_path = "/v/1";
    disk.capacity = "1.000 GB";
    disk.physical_disk_count = "3";
    disk.system_path = "/redfish/v1/";
    disk.system_name = "sys (st)";

    // Plays the way from an entry to a sensor: each map entry becomes a setting of a working
    // connection block, and make constructs the sensor from it. A key that differed between to_map
    // and the constructor would raise an error for a missing setting.
    const auto read_back = [](const rs::setting_map& map, auto make) {
        auto block = connection_block();
        for (const auto& [key, value] : map) {
            block.values[key] = value;
        }
        return make(block);
    };
    const auto ps = read_back(power_supply.group.to_map(rs::power_supply_metascan_section::SECTION_NAME),
                              [](const map_settings& b) { return rs::power_supply_sensor{b}; });
    // Comparing the two maps covers all fields at once, the empty ones included. The section name
    // "x" is arbitrary; it only has to be the same on both sides.
    EXPECT_EQ(ps.metascan_section.group.to_map("x"), power_supply.group.to_map("x"));
    EXPECT_EQ(ps.metascan_section.group.name, "PSU 1.0 \xC3\xA9");

    const auto sh = read_back(system_health.group.to_map(rs::system_health_metascan_section::SECTION_NAME),
                              [](const map_settings& b) { return rs::system_health_sensor{b}; });
    EXPECT_EQ(sh.metascan_section.group.to_map("x"), system_health.group.to_map("x"));

    // The disk group stands alone without its section object, so the section name passed here has
    // to be the one under which virtual_disk_sensor looks for its keys.
    const auto vd = read_back(disk.to_map(rs::virtual_disk_metascan_section::SECTION_NAME),
                              [](const map_settings& b) { return rs::virtual_disk_sensor{b}; });
    EXPECT_EQ(vd.metascan_section.group.to_map("x"), disk.to_map("x"));
    EXPECT_EQ(vd.metascan_section.group.system_name, "sys (st)");
}

}  // namespace
