/*
 * Checks which settings blocks sensor_data_wrapper accepts, what its getters and JSON view give
 * back, and how it words a refusal. Most tests build a block as text, pass it through wrap and
 * look at the wrapper or at the exception. The refusal texts are compared closely, because they
 * must state the reason and the size without quoting a secret. The last tests cover deep nesting,
 * including how much memory a refusal may take.
 */
#include <libzorihelper/exceptions.hpp>
#include <libzorihelper/library_exceptions.hpp>
#include <libzorihelper/sensor_data_wrapper.hpp>

#include <test_peers/child_process.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules::libzorihelper;
using settings::sensor_data_wrapper;
namespace exceptions = utils::exceptions;

// The decoded form of the secret that block_with writes with JSON escapes; the two must be changed
// together. The quote and the line break show that the getter returns unescaped text.
constexpr const char* secret = "pa55-W0rd\"\n";

// Passes the exact length, so the terminating NUL of the string is not part of the block.
sensor_data_wrapper wrap(const std::string& block) {
    return sensor_data_wrapper(block.data(), static_cast<unsigned>(block.size()));
}

// A block that holds a secret, with `extra` spliced in before the closing brace.
std::string block_with(const std::string& extra) {
    // extra must bring its own leading comma, because the text before it ends with the closed
    // secrets object.
    return std::string(R"({"kind": "power_supply_sensor", "settings": {"host": "127.0.0.1"},)") +
           R"( "secrets": {"pw": "pa55-W0rd\"\n"})" + extra + "}";
}

// One table row: name labels a failure, and accepted tells whether the constructor must succeed or
// throw.
struct block_case {
    const char* name;
    std::string block;
    bool accepted;
};

TEST(sensor_data_wrapper, accepts_well_formed_blocks_and_refuses_the_rest) {
    // The NUL cases append the byte as a separate char, since a NUL inside a literal would cut the
    // string short. The truncated block ends after 40 characters, in the middle of the name
    // "settings". 2147483648 is one more than the largest 32-bit id.
    const std::vector<block_case> cases{
        {"minimal", R"({"kind": "k", "settings": {}, "secrets": {}})", true},
        {"with everything", block_with(R"(, "channels": [{"id": 0, "name": "Status"}, {"id": -3, "name": ""}],
              "persistent": {"a": "b"})"), true},
        {"blanks around", " \n\t" + block_with("") + "\r\n ", true},
        {"UTF-8 texts", R"({"kind": "k", "settings": {"name": "Netzteil \u00fc \u2603"}, "secrets": {}})", true},
        {"not JSON", "kind=power_supply_sensor", false},
        {"truncated", block_with("").substr(0, 40), false},
        {"trailing bytes", block_with("") + " {}", false},
        {"a NUL after the object", block_with("") + std::string(1, '\0'), false},
        {"a NUL inside", std::string(R"({"kind": "k", "settings": {"a": "x)") + '\0' + R"("}, "secrets": {}})", false},
        {"invalid UTF-8", "{\"kind\": \"k\", \"settings\": {\"a\": \"\xff\"}, \"secrets\": {}}", false},
        {"an array", R"([{"kind": "k", "settings": {}, "secrets": {}}])", false},
        {"a string", R"("kind")", false},
        {"no kind", R"({"settings": {}, "secrets": {}})", false},
        {"an empty kind", R"({"kind": "", "settings": {}, "secrets": {}})", false},
        {"a kind of another type", R"({"kind": 7, "settings": {}, "secrets": {}})", false},
        {"no settings", R"({"kind": "k", "secrets": {}})", false},
        {"no secrets", R"({"kind": "k", "settings": {}})", false},
        {"a number as a setting", R"({"kind": "k", "settings": {"port": 443}, "secrets": {}})", false},
        {"a null secret", R"({"kind": "k", "settings": {}, "secrets": {"pw": null}})", false},
        {"settings as an array", R"({"kind": "k", "settings": [], "secrets": {}})", false},
        {"an unknown member", block_with(R"(, "extra": {})"), false},
        {"a key in both", R"({"kind": "k", "settings": {"pw": "a"}, "secrets": {"pw": "b"}})", false},
        {"a repeated member", R"({"kind": "k", "kind": "j", "settings": {}, "secrets": {}})", false},
        {"a repeated setting", R"({"kind": "k", "settings": {"a": "1", "a": "2"}, "secrets": {}})", false},
        {"channels as an object", block_with(R"(, "channels": {"0": "Status"})"), false},
        {"a channel without name", block_with(R"(, "channels": [{"id": 0}])"), false},
        {"a channel with a text id", block_with(R"(, "channels": [{"id": "0", "name": "a"}])"), false},
        {"a channel with a fraction id", block_with(R"(, "channels": [{"id": 1.5, "name": "a"}])"), false},
        {"a channel id beyond 32 bits", block_with(R"(, "channels": [{"id": 2147483648, "name": "a"}])"), false},
        {"a channel with an extra member", block_with(R"(, "channels": [{"id": 0, "name": "a", "unit": 8}])"), false},
        {"a repeated channel id", block_with(R"(, "channels": [{"id": 0, "name": "a"}, {"id": 0, "name": "b"}])"),
         false},
        {"a number as persistent value", block_with(R"(, "persistent": {"a": 1})"), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.accepted) {
            EXPECT_NO_THROW(wrap(test.block));
            continue;
        }
        // Only message_deserialization_failed is caught; another exception type would end the test
        // as a failure. ADD_FAILURE does not return, so the remaining cases still run.
        try {
            wrap(test.block);
            ADD_FAILURE() << "accepted";
        } catch (const exceptions::message_deserialization_failed& error) {
            const std::string text = error.what();
            // Looks for the first four characters only, so that a partly quoted secret is found
            // too. It matters for the blocks made by block_with, which hold one.
            EXPECT_EQ(text.find("pa55"), std::string::npos) << text;
            EXPECT_NE(text.find("from buffer having a size of " + std::to_string(test.block.size()) + "."),
                      std::string::npos)
                << text;
        }
    }
}

// Null and zero size are tried separately and together: a null pointer must be refused even with a
// size of 12, and a valid pointer must be refused with size 0.
TEST(sensor_data_wrapper, refuses_a_missing_buffer) {
    const std::string block = block_with("");
    EXPECT_THROW(sensor_data_wrapper(nullptr, 12), exceptions::message_deserialization_failed);
    EXPECT_THROW(sensor_data_wrapper(nullptr, 0), exceptions::message_deserialization_failed);
    EXPECT_THROW(sensor_data_wrapper(block.data(), 0), exceptions::message_deserialization_failed);
}

// The buffer goes on after the block. The extra text would make the JSON invalid, so success shows
// that nothing beyond the given size is parsed.
TEST(sensor_data_wrapper, reads_exactly_the_given_bytes) {
    const std::string bytes = block_with("") + "garbage that is not part of the block";
    const sensor_data_wrapper wrapper(bytes.data(), static_cast<unsigned>(block_with("").size()));
    EXPECT_EQ(wrapper.get_kind(), "power_supply_sensor");
}

TEST(sensor_data_wrapper, keeps_plain_values_and_secrets_apart) {
    const auto wrapper = wrap(block_with(""));

    EXPECT_EQ(wrapper.get_setting("host"), "127.0.0.1");
    EXPECT_EQ(wrapper.get_secure_setting("pw"), secret);
    // Written as try and catch rather than EXPECT_THROW, because the text is checked as well: it
    // names the key, and for a secret it reads the same as for a key that does not exist.
    try {
        wrapper.get_setting("pw");
        FAIL() << "the value getter must not read a secret";
    } catch (const exceptions::setting_not_available& error) {
        EXPECT_EQ(std::string(error.what()), "The setting \"pw\" was not available.");
    }
    // The separation holds the other way round too: the secure getter does not fall back to plain
    // settings.
    EXPECT_THROW(wrapper.get_secure_setting("host"), exceptions::setting_not_available);
    try {
        // A dotted key is looked up and reported as one whole name.
        wrapper.get_setting("redfish_credentials_section.credentials_group.user");
        FAIL() << "an absent key must be refused";
    } catch (const exceptions::setting_not_available& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The setting \"redfish_credentials_section.credentials_group.user\" was not available.");
    }
}

TEST(sensor_data_wrapper, gives_the_channels_and_the_persistent_data) {
    const auto wrapper = wrap(block_with(R"(, "channels": [{"id": 0, "name": "Status"}, {"id": 4, "name": "Watts"}],
        "persistent": {"uuid": "abc"})"));

    // Unordered maps compare by content, so this says nothing about order; the view test checks
    // the order of the channels.
    EXPECT_EQ(wrapper.get_channels(), (std::unordered_map<int, std::string>{{0, "Status"}, {4, "Watts"}}));
    EXPECT_EQ(wrapper.get_persistent_data(), (std::unordered_map<std::string, std::string>{{"uuid", "abc"}}));
    // The optional channels member may be left out, which gives an empty map and no error.
    EXPECT_TRUE(wrap(block_with("")).get_channels().empty());
}

TEST(sensor_data_wrapper, its_json_view_masks_every_secret) {
    // One secret is empty and two begin with the same four characters, so a single search for
    // those characters covers both that have content.
    const auto wrapper = wrap(R"({"kind": "redfish_check", "settings": {"host": "10.0.0.1", "user": "admin"},
        "secrets": {"pw": "pa55-W0rd", "empty": "", "key": "pa55-key"}, "channels": [{"id": 1, "name": "A"}]})");
    const std::string view = wrapper.to_json();

    // The view is meant for a log line, so it must not contain a line break.
    EXPECT_EQ(view.find('\n'), std::string::npos);
    EXPECT_EQ(view.find("pa55"), std::string::npos) << view;
    const auto parsed = nlohmann::json::parse(view);
    EXPECT_EQ(parsed["kind"], "redfish_check");
    EXPECT_EQ(parsed["settings"], (nlohmann::json{{"host", "10.0.0.1"}, {"user", "admin"}}));
    EXPECT_EQ(parsed["secrets"], (nlohmann::json{{"pw", "********"}, {"empty", "********"}, {"key", "********"}}));
    EXPECT_EQ(parsed["channels"], nlohmann::json::parse(R"([{"id": 1, "name": "A"}])"));
    EXPECT_EQ(parsed["persistent"], nlohmann::json::object());
    // The parsed comparisons above ignore spacing and member order; this one fixes the exact text.
    // The secrets come out sorted by key, not in the order pw, empty, key of the block.
    EXPECT_EQ(view, R"({"kind":"redfish_check","settings":{"host":"10.0.0.1","user":"admin"},)"
                    R"("secrets":{"empty":"********","key":"********","pw":"********"},)"
                    R"("channels":[{"id":1,"name":"A"}],"persistent":{}})");

    // Texts are escaped, bytes that are not UTF-8 replaced, channels kept in block order.
    const auto odd = wrap("{\"kind\": \"k\\\"1\", \"settings\": {\"n\\u00fc\": \"a\\tb\"}, \"secrets\": {},"
                          " \"channels\": [{\"id\": 7, \"name\": \"Z\"}, {\"id\": -2, \"name\": \"\\u20ac\"}],"
                          " \"persistent\": {\"p\": \"\\\\\"}}");
    EXPECT_EQ(odd.to_json(), "{\"kind\":\"k\\\"1\",\"settings\":{\"n\xc3\xbc\":\"a\\tb\"},\"secrets\":{},"
                             "\"channels\":[{\"id\":7,\"name\":\"Z\"},{\"id\":-2,\"name\":\"\xe2\x82\xac\"}],"
                             "\"persistent\":{\"p\":\"\\\\\"}}");
}

}  // namespace

namespace {

// A block whose persistent data holds arrays nested `arrays` deep: with the block and the
// persistent object, arrays + 2 levels.
std::string nested_block(std::size_t arrays) {
    // For example, nested_block(1) puts [] under "a" and has three levels: the block, the
    // persistent object and the array.
    return R"({"kind": "k", "settings": {}, "secrets": {}, "persistent": {"a": )" + std::string(arrays, '[') +
           std::string(arrays, ']') + "}}";
}

// Returns the text of the refusal, or "accepted" when none came, so that a test can compare either
// outcome with one string.
std::string refusal_of(const std::string& block) {
    try {
        wrap(block);
    } catch (const exceptions::message_deserialization_failed& error) {
        return error.what();
    }
    return "accepted";
}

TEST(sensor_data_wrapper, refuses_a_block_nested_deeper_than_64_levels_while_reading_it) {
    struct depth_case {
        std::string name, block, reason;
    };
    // The first two rows sit on both sides of the limit: 62 arrays make 64 levels and get as far
    // as the check of the values, 63 make 65 and are stopped. The third puts an object into the
    // innermost of 62 arrays, so objects count like arrays. The last is cut off before its first
    // closing bracket; a parser that read to the end first would report invalid JSON instead.
    const std::vector<depth_case> cases{
        {"64 levels: refused for what it holds", nested_block(62), "a setting or persistent value is not a string"},
        {"65 levels", nested_block(63), "nested deeper than 64 levels"},
        {"an object at the 65th level", nested_block(62).insert(nested_block(62).find("]"), "{}"),
         "nested deeper than 64 levels"},
        {"65 levels never closed", nested_block(63).substr(0, nested_block(63).find(']')),
         "nested deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal_of(c.block), "Could not deserialize message settings block (" + c.reason +
                                           ") from buffer having a size of " + std::to_string(c.block.size()) + ".");
    }
}

// 10 MiB of "[" was parsed to the end, level by level, before it was refused.
TEST(sensor_data_wrapper, a_block_of_ten_mib_of_brackets_is_refused_in_little_memory) {
    // Each bracket opens a level. At some 80 bytes per level, building all 10485760 of them would
    // take about 800 MiB, far above the 16 MiB allowed below.
    const std::string block(10 * 1024 * 1024, '[');
    const auto child = tarvolin::monitoring_modules::test_peers::run_in_child([&] { return refusal_of(block); });
    // Stops the test here if the child did not finish, since its result would mean nothing.
    ASSERT_TRUE(child.completed);
    EXPECT_EQ(child.result, "Could not deserialize message settings block (nested deeper than 64 levels) from "
                            "buffer having a size of 10485760.");
    // The growth is optional, so the limit is checked only where a figure was obtained. The shift
    // by 10 turns bytes into KiB for the printed line.
    if (child.peak_growth_bytes) {
        EXPECT_LT(*child.peak_growth_bytes, 16U * 1024 * 1024);
        std::printf("peak resident growth for 10 MiB of brackets: %zu KiB\n", *child.peak_growth_bytes >> 10);
    }
}

}  // namespace
