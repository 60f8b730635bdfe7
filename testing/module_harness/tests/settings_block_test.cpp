/*
 * Checks how a settings block is built, merged and turned into JSON, and how the names of
 * meta-scan keys follow from the kind. A block holds a kind plus settings, secrets, channels and
 * persistent values; most tests change one through its chained setters and compare the JSON. The
 * defaults depend on the kind: sensors get a meta-scan group on top of the common keys, while
 * meta-scans and checks do not.
 */
#include <module_harness/exceptions.hpp>
#include <module_harness/settings_block.hpp>

#include <gtest/gtest.h>

namespace harness = tarvolin::monitoring_modules::module_harness;
using nlohmann::json;

namespace {

TEST(settings_block, default_block_holds_every_key_a_kind_reads) {
    const json block = json::parse(harness::default_block("power_supply_sensor").serialize());
    EXPECT_EQ(block["kind"], "power_supply_sensor");
    const auto& settings = block["settings"];
    for (const char* key :
         {"host", "logging", "timeout", "interval", "ipversion",
          "redfish_credentials_section.credentials_group.user",
          "redfish_credentials_section.connection_group.protocol",
          "redfish_credentials_section.connection_group.port", "httpproxy.httpproxygroup.name",
          "httpproxy.httpproxygroup.port", "httpproxy.httpproxygroup.user",
          "power_supply_metascan_section.power_supply_metascan_group.path",
          "power_supply_metascan_section.power_supply_metascan_group.serialnumber"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(settings.contains(key));
        EXPECT_TRUE(settings[key].is_string());
    }
    // There are 11 common keys and the 6 fields of the power supply group. The list above names 13
    // of these 17, so the size also catches a lost or surplus key.
    EXPECT_EQ(settings.size(), 11U + 6U);
    EXPECT_EQ(block["secrets"],
              (json{{"tarvolincloudapikey", ""},
                    {"redfish_credentials_section.credentials_group.password", ""},
                    {"httpproxy.httpproxygroup.password", ""}}));

    // Meta-scans and the check carry no meta-scan group.
    EXPECT_EQ(harness::default_block("power_supply_metascan").json()["settings"].size(), 11U);
    EXPECT_EQ(harness::default_block("redfish_check").json()["settings"].size(), 11U);
}

TEST(settings_block, a_key_lives_in_settings_or_secrets_never_both) {
    harness::settings_block block("fake_check");
    block.set("k", "plain");
    // Setting a key on one side removes it from the other, so the last call decides where it
    // lives.
    block.set_secret("k", "hidden");
    EXPECT_FALSE(block.has_setting("k"));
    EXPECT_EQ(block.json()["secrets"]["k"], "hidden");
    block.set("k", "plain");
    EXPECT_FALSE(block.has_secret("k"));

    harness::settings_block defaults("ignored");
    // The defaults hold s as a secret, while the block below holds it as a plain setting.
    defaults.set("k", "default").set_secret("s", "default").set("other", "x");
    block.set("s", "mine");
    block.fill_missing(defaults);
    // The block's own k and s win and only other is filled in. A key counts as present on either
    // side, so the default secret s is not added beside the setting.
    EXPECT_EQ(block.json()["settings"], (json{{"k", "plain"}, {"s", "mine"}, {"other", "x"}}));
    EXPECT_FALSE(block.has_secret("s"));
    EXPECT_EQ(block.json()["kind"], "fake_check");

    // Erasing an absent key does nothing and still returns the block for chaining.
    block.erase("k").erase("absent");
    EXPECT_FALSE(block.has_setting("k"));
}

TEST(settings_block, channels_and_persistent_values) {
    harness::settings_block block("fake_sensor");
    block.add_channel(0, "Status").add_channel(3, "Load").set_persistent("p", "v");
    // The JSON library reads a list of pairs that start with a string as an object, and the outer
    // list of such objects as an array.
    EXPECT_EQ(block.json()["channels"],
              (json{{{"id", 0}, {"name", "Status"}}, {{"id", 3}, {"name", "Load"}}}));
    EXPECT_EQ(block.json()["persistent"], (json{{"p", "v"}}));
}

TEST(settings_block, from_json_keeps_what_it_is_given) {
    // The numeric kind, the unknown key and the numeric port must come back unconverted.
    const json odd = {{"kind", 5}, {"extra", true}, {"settings", {{"port", 443}}}};
    EXPECT_EQ(harness::settings_block::from_json(odd).json(), odd);
    // The root must be an object, and so must settings and secrets where they are given.
    for (const json& bad :
         {json::array(), json("text"), json{{"settings", "x"}}, json{{"secrets", json::array()}}}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_THROW(harness::settings_block::from_json(bad), harness::exceptions::harness_error);
    }
}

TEST(settings_block, meta_scan_group_keys_by_kind) {
    struct case_t {
        const char* kind;
        const char* base;
        // Null for a kind without meta-scan fields.
        const char* first_field;
        std::size_t fields;
    };
    const case_t cases[] = {
        {"power_supply_sensor", "power_supply", "path", 6},
        {"power_supply_metascan", "power_supply", "path", 6},
        {"system_health_sensor", "system_health", "path", 7},
        {"virtual_disk_metascan", "virtual_disk", "disk_path", 8},
        {"virtual_disk", "virtual_disk", "disk_path", 8},
        {"fake_sensor", "fake", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The base is the kind without its _sensor or _metascan ending; virtual_disk has neither
        // and stays as it is.
        EXPECT_EQ(harness::kind_base(c.kind), c.base);
        const auto& fields = harness::metascan_fields(c.kind);
        // Has to stop the test on a mismatch, since front on an empty list below would be
        // undefined.
        ASSERT_EQ(fields.size(), c.fields);
        if (c.first_field != nullptr) {
            EXPECT_EQ(fields.front(), c.first_field);
        }
    }
    // The section carries the metascan name even when the kind is a sensor.
    EXPECT_EQ(harness::metascan_key("virtual_disk_sensor", "disk_path"),
              "virtual_disk_metascan_section.virtual_disk_metascan_group.disk_path");
}

}  // namespace
