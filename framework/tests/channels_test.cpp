/*
 * Checks the channel definition record and its registration in a sensor's channel_map. The
 * registration tests hand a definition, the map and a sender to add_channel, then look at the map
 * and at the messages the sender collected. A definition is stored once under its id, and an
 * announcement goes out just when the host did not know that id and it was not registered before.
 * The map is the shared state, so the order of calls within a test matters.
 */
#include <libzorihelper/channel_registration.hpp>
#include <libzorihelper/dynamic_channel.hpp>
#include <libzorihelper/exceptions.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules::libzorihelper;
using channels::dynamic_channel_options;
using channels::value_mode;

// The numbers become the channel ids, so output_load yields id 5. The gap keeps an id from being
// mistaken for a position in the list.
enum class channel_list { status = 0, efficiency = 1, output_load = 5 };

dynamic_channel_options make_definition(channel_list channel, const std::string& name) {
    return dynamic_channel_options(channel, "channel." + name, value_mode::integer);
}

// The flag options do not share one default: 2 and 3 start out true, 1 and 4 false.
TEST(channel_definition, starts_with_its_defaults) {
    const auto record = make_definition(channel_list::output_load, "output_load");

    EXPECT_EQ(record.id, 5);
    EXPECT_EQ(record.name, "channel.output_load");
    EXPECT_EQ(record.mode, value_mode::integer);
    EXPECT_EQ(record.unit, 0);
    EXPECT_EQ(record.custom_unit, "");
    EXPECT_EQ(record.lookup, "");
    EXPECT_FALSE(record.limits_enabled);
    EXPECT_FALSE(record.has_limit_1 || record.has_limit_2 || record.has_limit_3 || record.has_limit_4);
    EXPECT_FALSE(record.flag_option_1 || record.flag_option_4);
    EXPECT_TRUE(record.flag_option_2 && record.flag_option_3);
    EXPECT_EQ(record.double_option, 1.0);
}

TEST(channel_definition, setters_keep_the_unit_kind_consistent_and_the_last_one_wins) {
    auto watts = make_definition(channel_list::efficiency, "efficiency");
    watts.set_custom_unit("W");
    // The setter changes the unit as well as the text, which is why callers need not assign 8
    // themselves.
    EXPECT_EQ(watts.unit, 8);

    auto percent = make_definition(channel_list::efficiency, "efficiency");
    percent.unit = 5;
    percent.set_custom_unit("");
    EXPECT_EQ(percent.unit, 5);
    percent.set_lookup("");
    EXPECT_EQ(percent.unit, 5);

    auto looked_up = make_definition(channel_list::status, "status");
    // The setters return the object and can be chained. The custom unit comes first so that the
    // unit has left its default of 0, which makes the reset to 0 by set_lookup visible.
    looked_up.set_custom_unit("V").set_lookup("lookup_health");
    EXPECT_EQ(looked_up.unit, 0);
    // The unit is also a plain field, so a direct assignment after the setters wins.
    looked_up.unit = 10;
    EXPECT_EQ(looked_up.unit, 10);

    auto limited = make_definition(channel_list::output_load, "output_load");
    // Each call stores the limit, raises that limit's own flag and switches on the common
    // limits_enabled. Limits 1 and 3 must stay off.
    limited.set_limit_2(90.0).set_limit_4(99.0);
    EXPECT_TRUE(limited.limits_enabled);
    EXPECT_TRUE(limited.has_limit_2 && limited.has_limit_4);
    EXPECT_FALSE(limited.has_limit_1 || limited.has_limit_3);
    EXPECT_EQ(limited.limit_2, 90.0);
    EXPECT_EQ(limited.limit_4, 99.0);

    const auto copy = limited;
    EXPECT_EQ(copy, limited);
}

// A sensor's channel map with the host knowing channel 0, and the announcements it sends.
class channel_registration_test : public ::testing::Test {
protected:
    // Knowing a channel is not the same as having its definition: id 0 is known to the host from
    // the start but has to be registered like the others.
    std::shared_ptr<settings::channel_map> map =
        std::make_shared<settings::channel_map>(std::unordered_map<int, std::string>{{0, "Status"}});
    std::vector<nlohmann::json> sent;
    // The message is passed by reference, so its content is parsed and stored during the call.
    // Text that is not valid JSON makes the parse throw and the test fail.
    channels::message_sender send = [this](const messaging::serializable_interface& message) {
        sent.push_back(nlohmann::json::parse(message.serialize()));
    };
};

TEST_F(channel_registration_test, announces_a_new_channel_once_with_every_field) {
    auto definition = make_definition(channel_list::output_load, "output_load");
    definition.unit = 5;
    definition.set_limit_2(90.0);

    channels::add_channel(map, 17, definition, send);

    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["type"], "dynamic_channel");
    EXPECT_EQ(sent[0]["sensor_id"], 17);
    const auto& channel = sent[0]["channel"];
    // The count covers the fields that are not checked one by one below. Adding a field to the
    // announcement or dropping one means changing this number.
    EXPECT_EQ(channel.size(), 28u);
    EXPECT_EQ(channel["id"], 5);
    EXPECT_EQ(channel["name"], "channel.output_load");
    // The mode travels as a number, with value_mode::integer sent as 1.
    EXPECT_EQ(channel["mode"], 1);
    EXPECT_EQ(channel["unit"], 5);
    EXPECT_EQ(channel["limit_2"], 90.0);
    EXPECT_EQ(channel["has_limit_2"], true);
    EXPECT_EQ(channel["flag_option_2"], true);
    EXPECT_EQ(channel["double_option"], 1.0);
    EXPECT_TRUE(map->is_definition_registered(5));
}

TEST_F(channel_registration_test, registers_a_channel_the_host_knows_without_announcing_it) {
    channels::add_channel(map, 17, make_definition(channel_list::status, "status"), send);

    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(map->is_definition_registered(0));
}

// The second definition has the same id but unit 10. It is dropped without an exception, so the
// map keeps unit 5 and no second message goes out.
TEST_F(channel_registration_test, keeps_the_first_definition_of_an_id) {
    auto first = make_definition(channel_list::efficiency, "efficiency");
    first.unit = 5;
    auto second = first;
    second.unit = 10;

    channels::add_channel(map, 17, first, send);
    channels::add_channel(map, 17, second, send);

    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(map->definitions.at(1).unit, 5);
}

// The definition is stored before the sender runs, so an exception from the sender does not undo
// the registration. The second call finds id 1 registered and sends nothing, even though its
// sender works.
TEST_F(channel_registration_test, a_failed_announcement_leaves_the_channel_registered) {
    const channels::message_sender failing = [](const messaging::serializable_interface&) {
        throw std::runtime_error("no message service");
    };
    const auto definition = make_definition(channel_list::efficiency, "efficiency");

    EXPECT_THROW(channels::add_channel(map, 17, definition, failing), std::runtime_error);
    channels::add_channel(map, 17, definition, send);

    EXPECT_TRUE(map->is_definition_registered(1));
    EXPECT_TRUE(sent.empty());
}

// Id 0 exists because the host knows it, id 1 because it was just registered, and id 5 is neither.
TEST_F(channel_registration_test, channel_exists_for_known_and_registered_ids_only) {
    channels::add_channel(map, 17, make_definition(channel_list::efficiency, "efficiency"), send);
    // Registering id 1 has sent an announcement. Clearing it lets the last check cover the queries
    // alone.
    sent.clear();

    EXPECT_TRUE(channels::channel_exists(map, 0));
    EXPECT_TRUE(channels::channel_exists(map, 1));
    EXPECT_FALSE(channels::channel_exists(map, 5));
    EXPECT_TRUE(sent.empty());
}

// A null map raises its own exception type before the sender is reached, in add_channel as well as
// in channel_exists.
TEST_F(channel_registration_test, without_a_channel_map_nothing_is_registered_or_sent) {
    const std::shared_ptr<settings::channel_map> none;
    EXPECT_THROW(channels::add_channel(none, 17, make_definition(channel_list::status, "status"), send),
                 utils::exceptions::channel_map_not_initialized);
    EXPECT_THROW(channels::channel_exists(none, 0), utils::exceptions::channel_map_not_initialized);
    EXPECT_TRUE(sent.empty());
}

}  // namespace
