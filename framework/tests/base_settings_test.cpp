#include <libzorihelper/base_settings.hpp>
#include <libzorihelper/exceptions.hpp>
#include <libzorihelper/library_exceptions.hpp>
#include <libzorihelper/sensor_data_wrapper.hpp>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules::libzorihelper;
using settings::base_settings;
namespace exceptions = utils::exceptions;

// A wrapper that records which key each getter was asked for, in order.
class recording_wrapper final : public settings::data_wrapper_interface {
public:
    // The interval of 30 differs from the default of 60, so a value that was read can be told from
    // one that was filled in.
    std::map<std::string, std::string> values{
        {"host", "bmc.example"}, {"logging", "enabled"}, {"timeout", "60"}, {"ipversion", "IPv4"}, {"interval", "30"}};
    // The line break shows that the secret reaches the caller unaltered.
    std::map<std::string, std::string> secrets{{"tarvolincloudapikey", "key\nwith a line break"}};
    // The getters are const, so the record of their calls has to be mutable.
    mutable std::vector<std::string> asked;

    const std::string& get_setting(const std::string& key) const override { return find(values, key, ""); }
    const std::string& get_secure_setting(const std::string& key) const override {
        return find(secrets, key, "secret:");
    }

private:
    // Returns a reference into the map, which stays valid until that entry is erased. The tag
    // keeps the two sources apart in the record: a secure read of "tarvolincloudapikey" is noted
    // as "secret:tarvolincloudapikey".
    const std::string& find(const std::map<std::string, std::string>& from, const std::string& key,
                            const std::string& tag) const {
        // Recorded before the lookup, so a key that turns out to be absent still counts as asked
        // for.
        asked.push_back(tag + key);
        const auto found = from.find(key);
        if (found == from.end()) {
            throw exceptions::setting_not_available(key);
        }
        return found->second;
    }
};

TEST(base_settings, reads_every_setting_in_its_order) {
    recording_wrapper wrapper;
    const base_settings read(wrapper);

    // Comparing the whole vector also catches a key that is read twice or one too many. The order
    // matters to users, since it decides which of several bad settings is reported.
    EXPECT_EQ(wrapper.asked, (std::vector<std::string>{"host", "logging", "timeout", "secret:tarvolincloudapikey",
                                                       "ipversion", "interval"}));
    EXPECT_EQ(read.host, "bmc.example");
    EXPECT_EQ(read.logging, settings::logging::enabled);
    EXPECT_EQ(read.timeout, 60);
    EXPECT_EQ(read.interval, 30);
    EXPECT_EQ(read.cloud_api_key.get_as_plaintext(), "key\nwith a line break");
    EXPECT_EQ(read.ipversion, settings::ip_version::ipv4);
}

// The default applies to an absent key. A value of 1 is taken as it stands, and 0 is refused
// rather than replaced by 60.
TEST(base_settings, interval_defaults_to_60_only_when_absent) {
    recording_wrapper wrapper;
    wrapper.values.erase("interval");
    EXPECT_EQ(base_settings(wrapper).interval, 60);

    wrapper.values["interval"] = "1";
    EXPECT_EQ(base_settings(wrapper).interval, 1);

    wrapper.values["interval"] = "0";
    EXPECT_THROW(base_settings{wrapper}, exceptions::setting_invalid_less_min);
    wrapper.values["interval"] = "";
    EXPECT_THROW(base_settings{wrapper}, std::bad_optional_access);
}

// The expected value is held as a plain int so that one table can serve both enum types.
struct selection_case {
    const char* key;
    const char* text;
    std::optional<int> expected;  // nothing: refused
};

TEST(base_settings, selections_accept_their_exact_texts_only) {
    const std::vector<selection_case> cases{
        {"logging", "enabled", 1},    {"logging", "disabled", 0},   {"logging", "Enabled", std::nullopt},
        {"logging", " enabled", std::nullopt}, {"logging", "enabled ", std::nullopt}, {"logging", "", std::nullopt},
        {"ipversion", "IPv4", 0},     {"ipversion", "0", 0},        {"ipversion", "IPv6", 1},
        {"ipversion", "1", 1},        {"ipversion", "ipv4", std::nullopt}, {"ipversion", "2", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.key) + " = \"" + test.text + "\"");
        recording_wrapper wrapper;
        // The other settings stay valid, so a refusal can only come from the key under test.
        wrapper.values[test.key] = test.text;
        if (!test.expected) {
            // Caught by hand because the message is checked too. An exception of another type
            // leaves the test and fails it.
            try {
                base_settings{wrapper};
                // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would end the
                // test.
                ADD_FAILURE() << "accepted";
            } catch (const exceptions::setting_selection_parse_error& error) {
                EXPECT_EQ(std::string(error.what()), std::string("Value \"") + test.text +
                                                         "\" could not be parsed into selection type \"" +
                                                         test.key + "\".");
            }
            continue;
        }
        const base_settings read(wrapper);
        const int value = std::string(test.key) == "logging" ? static_cast<int>(read.logging)
                                                             : static_cast<int>(read.ipversion);
        EXPECT_EQ(value, *test.expected);
    }
}

// Three settings are wrong at once. Logging is read before timeout and ipversion, so its error is
// the one that surfaces.
TEST(base_settings, reports_the_first_bad_setting_in_reading_order) {
    recording_wrapper wrapper;
    wrapper.values["logging"] = "yes";
    wrapper.values.erase("timeout");
    wrapper.values["ipversion"] = "IPv5";
    try {
        base_settings{wrapper};
        FAIL() << "accepted";
    } catch (const exceptions::setting_selection_parse_error& error) {
        EXPECT_EQ(std::string(error.what()), "Value \"yes\" could not be parsed into selection type \"logging\".");
    }
}

// Unlike the interval, the timeout has no default, and its lowest accepted value is 0 instead of
// 1.
TEST(base_settings, timeout_is_required_and_not_negative) {
    recording_wrapper wrapper;
    wrapper.values.erase("timeout");
    try {
        base_settings{wrapper};
        FAIL() << "accepted";
    } catch (const exceptions::setting_not_available& error) {
        EXPECT_EQ(std::string(error.what()), "The setting \"timeout\" was not available.");
    }

    wrapper.values["timeout"] = "-1";
    EXPECT_THROW(base_settings{wrapper}, exceptions::setting_invalid_less_min);
    wrapper.values["timeout"] = "0";
    EXPECT_EQ(base_settings(wrapper).timeout, 0);
}

// User information would reach the server as credentials beside the module's own: refused
// where the host is read, naming the setting and never quoting the text.
TEST(base_settings, a_host_is_a_name_or_an_address_without_user_information) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"bmc.example", true},    {"127.0.0.1", true}, {"[fe80::1]", true}, {"evil.example@127.0.0.1", false},
        {"user:Hid3@bmc", false}, {"@bmc", false},
    };
    for (const auto& [host, accepted] : cases) {
        SCOPED_TRACE(host);
        recording_wrapper wrapper;
        wrapper.values["host"] = host;
        if (accepted) {
            EXPECT_EQ(base_settings(wrapper).host, host);
            continue;
        }
        try {
            base_settings{wrapper};
            ADD_FAILURE() << "accepted";
        } catch (const exceptions::setting_invalid& error) {
            EXPECT_EQ(std::string(error.what()).rfind("Setting value host is invalid. User information", 0), 0u)
                << error.what();
            EXPECT_EQ(std::string(error.what()).find(host), std::string::npos) << "the text is not quoted";
        }
        EXPECT_EQ(wrapper.asked.size(), 1u) << "refused before the next setting";
    }
}

// The key is moved to the plain settings and removed from the secrets. The secure getter searches
// only the secrets, so the read must fail although the value exists.
TEST(base_settings, the_cloud_key_is_a_secret_not_a_plain_setting) {
    recording_wrapper wrapper;
    wrapper.values["tarvolincloudapikey"] = wrapper.secrets["tarvolincloudapikey"];
    wrapper.secrets.clear();
    EXPECT_THROW(base_settings{wrapper}, exceptions::setting_not_available);
}

// The block has no interval, so the expected 60 is the default, and its ipversion of "1" is the
// numeric spelling of IPv6.
TEST(base_settings, read_from_a_host_settings_block) {
    const std::string block = R"({"kind": "power_supply_sensor",
        "settings": {"host": "127.0.0.1", "logging": "disabled", "timeout": "5", "ipversion": "1"},
        "secrets": {"tarvolincloudapikey": ""}})";
    const settings::sensor_data_wrapper wrapper(block.data(), static_cast<unsigned>(block.size()));
    const base_settings read(wrapper);

    EXPECT_EQ(read.host, "127.0.0.1");
    EXPECT_EQ(read.logging, settings::logging::disabled);
    EXPECT_EQ(read.timeout, 5);
    EXPECT_EQ(read.interval, 60);
    EXPECT_EQ(read.cloud_api_key.get_as_plaintext(), "");
    EXPECT_EQ(read.ipversion, settings::ip_version::ipv6);
}

}  // namespace
