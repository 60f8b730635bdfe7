// The code and the module description the host receives agree: the lookups value for value, the
// settings key for key and in the same order, the names and the version.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <redfish/lookups/lookup_powerstate.hpp>
#include <redfish/module_information.hpp>
#include <redfish/settings/aggregates.hpp>

#include "../src/lookups/lookup_health.hpp"
#include "support/map_settings.hpp"

namespace {

namespace mm = tarvolin::monitoring_modules;
namespace rs = mm::redfish::settings;
using mm::redfish::lookups::lookup_health;
using mm::redfish::lookups::lookup_powerstate;
using json = nlohmann::json;
using strings = std::vector<std::string>;

// Parsed once, at the first use, and shared by the tests as a constant. The references taken into
// it below therefore stay valid.
const json& document() {
    static const json parsed = json::parse(mm::redfish::module_information);
    return parsed;
}

// One lookup value as the code has it, in the shape in which expect_lookup compares it with an
// entry of LookupValues.
struct lookup_row {
    std::string name;
    std::int64_t value;
    std::string redfish_text;
    std::string display;
};

// Compares by position, so the order of the values counts as well as their content. The trace adds
// the lookup's name to a failure, as both lookups come through here.
void expect_lookup(const std::string& name, const std::vector<lookup_row>& rows) {
    SCOPED_TRACE(name);
    const auto& values = document().at("Lookups").at(name).at("LookupValues");
    // A differing count ends this helper before the loop can index past the shorter list; the
    // calling test goes on.
    ASSERT_EQ(values.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(values[i].at("Name"), rows[i].name);
        EXPECT_EQ(values[i].at("Value"), rows[i].value);
        EXPECT_EQ(values[i].at("ReverseValue"), rows[i].redfish_text);
        EXPECT_EQ(values[i].at("Display"), rows[i].display);
    }
}

TEST(module_description, declares_the_lookups_as_the_code_has_them) {
    std::vector<lookup_row> health;
// #name turns the enumerator into its name as text, while lookup_health::name yields its value.
// The number column is left unused, so the value compared is the one the enum really has.
#define ROW(name, number, redfish_text, display_text) \
    health.push_back({#name, lookup_health::name, redfish_text, display_text});
    // The table macro applies ROW to its rows, so a value added to the table is compared here
    // without a change to the test.
    REDFISH_LOOKUP_HEALTH_TABLE(ROW)
#undef ROW
    expect_lookup(std::string{lookup_health::NAME}, health);
    // The rows came straight from the table macro; this also runs the lookup functions, from the
    // Redfish text to the display text.
    for (const auto& row : health) {
        EXPECT_EQ(lookup_health::reverse_lookup(row.redfish_text).display(), row.display);
    }

    std::vector<lookup_row> powerstate;
// ROW has to be defined again because its body names the enum and the vector to fill.
#define ROW(name, number, redfish_text, display_text) \
    powerstate.push_back({#name, lookup_powerstate::name, redfish_text, display_text});
    REDFISH_LOOKUP_POWERSTATE_TABLE(ROW)
#undef ROW
    expect_lookup(std::string{lookup_powerstate::NAME}, powerstate);
}

// Every item of the named sections, as "<section>.<group>.<item>", in document order.
strings declared_keys(const strings& sections) {
    strings keys;
    for (const auto& section : sections) {
        // A section names its groups and a group lists its items in the document's top-level
        // Groups, so three nested loops are needed. The order of the result matters: the settings
        // test compares it with the order in which a class asks.
        for (const auto& group : document().at("Sections").at(section).at("Groups")) {
            for (const auto& item : document().at("Groups").at(group.get<std::string>()).at("Items")) {
                keys.push_back(section + "." + group.get<std::string>() + "." +
                               item.at("Setting").at("Name").get<std::string>());
            }
        }
    }
    return keys;
}

// A block holding every declared setting with a value its kind accepts; secrets apart.
mm::redfish::testing::map_settings block_for(const strings& sections) {
    // The base settings, under plain keys, from the usual block; the module's own from the document.
    auto block = mm::redfish::testing::connection_block();
    // A dot marks a key of the module's own sections; plain keys such as host belong to the base
    // settings and stay in the block.
    const auto dotted = [](const auto& entry) { return entry.first.find('.') != std::string::npos; };
    // Dropping the usual dotted entries first makes sure that the block holds what the document
    // declares for these sections and no leftovers.
    std::erase_if(block.values, dotted);
    std::erase_if(block.secrets, dotted);
    for (const auto& section : sections) {
        for (const auto& group : document().at("Sections").at(section).at("Groups")) {
            for (const auto& item : document().at("Groups").at(group.get<std::string>()).at("Items")) {
                const auto& setting = item.at("Setting");
                const auto key = section + "." + group.get<std::string>() + "." + setting.at("Name").get<std::string>();
                // The secret test comes first, because a text without Security must fall through
                // to the plain text at the end. Asking contains before at matters too, since at
                // throws on a member that is not there.
                if (setting.contains("Text") && setting.at("Text").contains("Security")) {
                    block.secrets[key] = "secret";
                } else if (setting.contains("IntegerSigned")) {
                    // A signed integer setting needs a text that reads as a number; the plain text
                    // used below would not do.
                    block.values[key] = "443";
                } else if (setting.contains("Selection")) {
                    // A selection accepts its declared options, so the first of them is taken
                    // instead of an invented value.
                    block.values[key] = setting.at("Selection").at("Options").at(0).at("Value");
                } else {
                    block.values[key] = "text";
                }
            }
        }
    }
    return block;
}

// Ties a settings class to its entry in the document. build constructs the class from a block and
// returns its sensor name and version; the keys asked for meanwhile are left behind in the block.
struct aggregate_case {
    std::string kind;  // "Sensors", "MetaScans" or "Checks"
    std::string name;
    std::function<std::pair<std::string, std::string>(const mm::redfish::testing::map_settings&)> build;
};

// The settings classes are different types and cannot share a vector. The template hides the type
// behind build, so one loop can run over sensors, meta-scans and checks.
template <typename Aggregate>
aggregate_case aggregate(std::string kind, std::string name) {
    return {std::move(kind), std::move(name), [](const mm::redfish::testing::map_settings& block) {
                // The object is built for the effect of its constructor, which asks the block for
                // the settings; the test reads the record of those requests afterwards.
                const Aggregate read{block};
                return std::pair{Aggregate::SENSOR_NAME, Aggregate::VERSION};
            }};
}

// The sections a sensor, meta-scan or check is given, as the document declares them.
strings sections_of(const aggregate_case& c) {
    const auto& d = document();
    // A check lists its sections itself, so no sensor has to be searched.
    if (c.kind == "Checks") {
        return d.at("Checks").at(c.name).at("Sections").get<strings>();
    }
    // A meta-scan has no section list of its own here: it gets the sections of a sensor that names
    // it as FirstMetaStep. The sensor gets the same sections plus the meta-scan's section, which
    // goes last because the order is compared.
    for (const auto& [name, sensor] : d.at("Sensors").items()) {
        auto sections = sensor.at("Settings").at("Sections").get<strings>();
        const auto metascan = sensor.at("FirstMetaStep").get<std::string>();
        if (c.kind == "Sensors" && name == c.name) {
            sections.push_back(d.at("MetaScans").at(metascan).at("Section"));
            return sections;
        }
        if (c.kind == "MetaScans" && metascan == c.name) {
            return sections;
        }
    }
    // Reached when no sensor fits the name. The failure is recorded without throwing, and the
    // empty list keeps the return type satisfied.
    ADD_FAILURE() << "not declared: " << c.name;
    return {};
}

TEST(module_description, every_settings_class_reads_exactly_the_declared_settings_in_their_order) {
    const std::vector<aggregate_case> cases{
        aggregate<rs::power_supply_sensor>("Sensors", "power_supply_sensor"),
        aggregate<rs::system_health_sensor>("Sensors", "system_health_sensor"),
        aggregate<rs::virtual_disk_sensor>("Sensors", "virtual_disk_sensor"),
        aggregate<rs::power_supply_metascan>("MetaScans", "power_supply_metascan"),
        aggregate<rs::system_health_metascan>("MetaScans", "system_health_metascan"),
        aggregate<rs::virtual_disk_metascan>("MetaScans", "virtual_disk_metascan"),
        aggregate<rs::redfish_check>("Checks", "redfish_check"),
    };
    // The plain keys that are asked for before the declared ones, in this order.
    const strings base{"host", "logging", "timeout", "tarvolincloudapikey", "ipversion", "interval"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sections = sections_of(c);
        const auto block = block_for(sections);
        // This call fills the record of asked keys, so it must come before asked_keys() and asked
        // are read.
        const auto [sensor_name, version] = c.build(block);

        auto expected = base;
        const auto declared = declared_keys(sections);
        expected.insert(expected.end(), declared.begin(), declared.end());
        // One comparison covers several mistakes at once: a declared setting that is not read, a
        // read one that is not declared, one read twice and a wrong order.
        EXPECT_EQ(block.asked_keys(), expected);
        for (const auto& request : block.asked) {
            // The key has to be asked for as a secret exactly when block_for filed it under the
            // secrets; the name of the key is printed on a mismatch.
            EXPECT_EQ(request.secret, block.secrets.contains(request.key)) << request.key;
        }

        // The document keeps a sensor's name under Display, but that of a meta-scan or a check
        // under Name.
        const auto& declared_name = c.kind == "Sensors" ? document().at("Sensors").at(c.name).at("Display")
                                                        : document().at(c.kind).at(c.name).at("Name");
        EXPECT_EQ(sensor_name, declared_name);
        EXPECT_EQ(version, document().at("MetaData").at("Version"));
    }
}

TEST(module_description, the_protocol_options_are_the_schemes) {
    // Relies on the protocol setting being the first item of the connection group; an item put
    // before it would make this lookup go wrong.
    const auto& options = document().at("Groups").at(rs::connection_group::GROUP_NAME).at("Items").at(0).at("Setting").at(
        "Selection").at("Options");
    // Must stop the test on a difference, because the loop indexes protocol_names with the
    // positions of the options.
    ASSERT_EQ(options.size(), rs::protocol_names.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        EXPECT_EQ(options[i].at("Value"), rs::protocol_names[i].name);
    }
}

}  // namespace
