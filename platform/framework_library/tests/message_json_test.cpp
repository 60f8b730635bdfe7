// The message writer must give exactly the library's compact dump with U+FFFD replacement.
#include "../src/message_json.hpp"
#include "../src/runtime_log.hpp"

#include <libi18n/i18n_exception.hpp>
#include <libzorihelper/channel_map.hpp>
#include <libzorihelper/check_result.hpp>
#include <libzorihelper/dynamic_channel.hpp>
#include <libzorihelper/log_registration.hpp>
#include <libzorihelper/message_service.hpp>
#include <libzorihelper/meta_scan_result.hpp>
#include <libzorihelper/module_information_message.hpp>
#include <libzorihelper/sensor_log.hpp>
#include <libzorihelper/sensor_scan_result.hpp>
#include <libzorihelper/service_container.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace mm = tarvolin::monitoring_modules;
namespace zh = mm::libzorihelper;
using zh::messaging::detail::dump;
using zh::messaging::detail::json;

// Gives the 127 bytes 0x01 to 0x7F in order. Zero is left out here and has its own case below,
// built with an explicit length of 3 because a bare literal would end at its NUL.
std::string every_ascii_byte() {
    std::string text;
    for (int c = 1; c < 0x80; ++c) {
        text += static_cast<char>(c);
    }
    return text;
}

// The reference call fixes the format: -1 asks for no line breaks or indentation, false leaves
// valid non-ASCII text unescaped, and replace puts U+FFFD where the text is not UTF-8 instead of
// throwing. Strings are compared, not parsed values, so member order and number spelling count as
// well.
TEST(message_json, writes_every_value_as_the_library_dumps_it) {
    struct value_case {
        const char* name;
        json value;
    };
    // The numbers include both ends of the 64-bit ranges, and doubles such as 90.0 and -0.0 that
    // must not come out as integers. A literal like "\x9f" "e" is split because a hex escape takes
    // in all hex digits that follow, and e is one.
    const std::vector<value_case> cases{
        {"empty text", ""},
        {"every ASCII byte, controls, quote, backslash and DEL", every_ascii_byte()},
        {"NUL inside", std::string("a\0b", 3)},
        {"a body with line breaks", "{\n    \"Name\": \"Fan 1\",\n\t\"Path\": \"C:\\\\x\"\n}\r\n"},
        {"UTF-8 of two, three and four bytes", "\xc3\xbc \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"a byte that is never UTF-8", "Fan \xff\xfe failed"},
        {"ASCII, then a sequence cut short", "bad byte \xc3"},
        {"an overlong form and a surrogate", "\xc0\xaf \xed\xa0\x80"},
        {"non-ASCII object names", json::object({{"Gr\xc3\xb6\xc3\x9f" "e", 1}, {"\xff", 2}, {"\"q\"", 3}})},
        {"members in the order set", json::object({{"type", "log"}, {"b", 1}, {"a", 2}})},
        {"empty containers", json::object({{"o", json::object()}, {"a", json::array()}})},
        {"nested", json::array({1, json::array({"x\n", json::object({{"k", nullptr}})}), "\t"})},
        {"numbers", json::array({0, -1, std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::uint64_t>::max(), 0.1, -0.0, 1e300, 90.0})},
        {"booleans and null", json::array({true, false, nullptr})},
        {"binary", json::binary({1, 2, 3})},
    };
    for (const auto& c : cases) {
        // The comparison below is one line shared by the whole table, so a failure could not be
        // told apart without the case's name in the trace.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dump(c.value), c.value.dump(-1, ' ', false, json::error_handler_t::replace));
    }
}

// Texts are scanned eight bytes at a time: a byte that needs an escape, or is not ASCII, must be
// found at every place in a word and in the tail, alone, next to another and in a long text.
TEST(message_json, finds_every_byte_that_needs_care_wherever_it_lies) {
    // These 38 characters need no escape, so the byte put in below is the one that matters. They
    // make four words of eight bytes and a tail of six, and the place moves through both.
    const std::string plain = "abcdefghijklmnopqrstuvwxyz 0123456789~";
    // The values sit on the borders of the classes: 0x1f is the last control and the space after
    // it needs no escape, 0x7f is the last ASCII byte and 0x80 the first beyond it.
    for (const char special : {'"', '\\', '\n', '\x01', '\x1f', ' ', '\x7f', '\x80', '\xff'}) {
        for (std::size_t at = 0; at < plain.size(); ++at) {
            // For a place of 5 the lengths are 6, 7 and 38: the byte ends the text, is followed by
            // a tab that ends it, or has plain text after the tab. At the last place, 37, the
            // texts all have 38 bytes and the check below skips the tab.
            for (const std::size_t length : {at + 1, at + 2, plain.size()}) {
                std::string text = plain.substr(0, std::min(length, plain.size()));
                text[at] = special;
                if (at + 1 < text.size()) {
                    text[at + 1] = '\t';
                }
                // The cast through unsigned char makes 0x80 print as 128 even where char is
                // signed.
                SCOPED_TRACE(testing::Message() << "byte " << int(static_cast<unsigned char>(special)) << " at "
                                                << at << " of " << text.size());
                const json value = text;
                // Stops at the first mismatch, since the loops try 9 bytes at 38 places with 3
                // lengths, 1026 texts in all.
                ASSERT_EQ(dump(value), value.dump(-1, ' ', false, json::error_handler_t::replace));
            }
        }
    }
    // A line holds seven bytes that need an escape: four quotes, a backslash, the control 0x02 and
    // the line break. Over 2000 lines that mixes 14000 escapes with runs of plain text.
    std::string body;
    for (int line = 0; line < 2000; ++line) {
        body += "        \"Member" + std::to_string(line) + "\": \"value\\with \x02 escapes\",\n";
    }
    EXPECT_EQ(dump(json(body)), json(body).dump(-1, ' ', false, json::error_handler_t::replace));
    // The worst growth for a text: a control without a short escape becomes six characters, so
    // 5000 bytes turn into 30000 plus the two quotes.
    std::string controls(5000, '\x03');
    EXPECT_EQ(dump(json(controls)), json(controls).dump(-1, ' ', false, json::error_handler_t::replace));
}

// Log lines are written without building a JSON value first; the bytes must still be dump's.
TEST(message_json, writes_log_lines_as_dump_writes_their_json) {
    // Declared before the container and the loggers, so it is destroyed after them; the sending
    // callback holds a reference to it.
    std::vector<std::string> sent;
    const auto container = std::make_shared<zh::module::service_container>();
    container->factories.add<std::function<std::unique_ptr<zh::messaging::message_service_interface>()>>([&sent] {
        return std::make_unique<zh::messaging::message_service>(
            [&sent](void* data, unsigned size) { sent.emplace_back(static_cast<const char*>(data), size); });
    });
    zh::module::register_runtime_log(container);
    zh::module::register_sensor_log(container);
    // The sensor id is negative so that the sign has to be written too.
    const auto runtime = container->factories.get<zh::module::runtime_log_factory>()();
    const auto sensor = container->factories.get<zh::module::sensor_log_factory>()(-17);
    // The number is read from the logger because the test cannot know it beforehand. The cast to a
    // reference throws if the factory returns another type, which fails the test at once.
    const auto runtime_number = dynamic_cast<zh::logging::runtime_log&>(*runtime).number();

    const std::vector<std::string> texts{"", "Response: HTTP 200\nbody:\n{\"a\": \"\\x\"}\t", "Gr\xc3\xb6\xc3\x9f" "e",
                                         "bad byte \xc3", every_ascii_byte()};
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        // Empties the record so that index 0 is this round's runtime line and index 1 its sensor
        // line, in the order of the two calls.
        sent.clear();
        runtime->log(mm::liblog::severity::debug, text);
        sensor->log(mm::liblog::severity::error, text);
        // Must be an ASSERT: the lines below index both elements, which would be out of range if a
        // logger had sent nothing.
        ASSERT_EQ(sent.size(), 2U);
        // Severities travel as numbers, debug as 7 and error as 3. The text goes into the JSON
        // value unrepaired, and the replacement happens in dump.
        const json runtime_line{{"type", "log"}, {"log", "runtime"}, {"logger", runtime_number}, {"severity", 7},
                                {"text", text}};
        const json sensor_line{{"type", "log"},     {"log", "sensor"}, {"logger", sensor->number()},
                               {"sensor_id", -17}, {"severity", 3},   {"text", text}};
        EXPECT_EQ(sent[0], runtime_line.dump(-1, ' ', false, json::error_handler_t::replace));
        EXPECT_EQ(sent[1], sensor_line.dump(-1, ' ', false, json::error_handler_t::replace));
    }
}

// Meta-scan results are written directly too; the reference is the JSON value they stand for.
TEST(message_json, writes_meta_scan_results_as_dump_writes_their_json) {
    const auto message_of = [](const mm::libi18n::i18n_msg& message) {
        return json{{"transport", message.transport_form}, {"text", message.english_text}};
    };
    // Builds the reference from the result's own getters, so this test checks how the stored
    // values are written, not whether the setters stored the right ones.
    const auto expected = [&](const zh::responses::meta_scan_result& result) {
        auto entries = json::array();
        for (const auto& entry : result.entries()) {
            // Starts as an object because a default JSON value is null: the entry without settings
            // must give {} and not null. The entries array above starts as an array for the same
            // reason.
            json settings = json::object();
            for (const auto& [key, value] : entry.settings) {
                settings[key] = value;
            }
            entries.push_back({{"display", message_of(entry.display)}, {"settings", settings}});
        }
        const json whole{{"type", "meta_scan_result"},
                         {"sensor_id", result.sensor_id()},
                         {"request_id", result.request_id()},
                         {"response_code", static_cast<std::int32_t>(result.response_code())},
                         {"message", message_of(result.response_message())},
                         {"entries", entries}};
        return whole.dump(-1, ' ', false, json::error_handler_t::replace);
    };

    // The request id lies above 2147483647, the largest signed 32-bit number, so it would come out
    // wrong if written as signed. The sensor id beside it is negative and must keep its sign.
    zh::responses::meta_scan_result empty{-3, 4000000000U};
    zh::responses::meta_scan_result found{7, 9};
    // The keys are deliberately not in alphabetical order, and the values bring a backslash, a
    // line break, an invalid byte and an empty text into the settings.
    found.add_entry(mm::libi18n::i18n_msg::create_untranslated("Virtual Disk: \"Data\" \xc3\xa9t\xc3\xa9"),
                    {{"s.g.z", "last"}, {"s.g.a", "C:\\x\n"}, {"s.g.m", "\xff bad"}, {"s.g.e", ""}});
    found.add_entry(mm::libi18n::i18n_msg::create_untranslated("Second"), {});
    zh::responses::meta_scan_result failed{1, 2, std::runtime_error("no \"systems\"")};
    failed.response(zh::responses::scan_response_codes::metascan_error);
    for (const auto* result : {&empty, &found, &failed}) {
        SCOPED_TRACE(expected(*result));
        EXPECT_EQ(result->serialize(), expected(*result));
    }
}

// The other messages of a call are written directly as well, byte for byte as the JSON values they
// stand for.
TEST(message_json, writes_check_and_scan_results_channels_and_the_description_as_dump_writes_their_json) {
    // Shared reference for the messages below; it uses the same dump arguments as the other tests
    // in this file.
    const auto library = [](const json& value) {
        return value.dump(-1, ' ', false, json::error_handler_t::replace);
    };
    const auto message_of = [](const mm::libi18n::i18n_msg& message) {
        return json{{"transport", message.transport_form}, {"text", message.english_text}};
    };
    // Limits are expected whether or not their has_limit flag is set, and the mode is expected as
    // its number. A new option has to be added here and in the writer at the same position.
    const auto channel_json = [](const zh::channels::dynamic_channel_options& o) {
        return json{{"id", o.id},
                    {"name", o.name},
                    {"text_option_1", o.text_option_1},
                    {"mode", static_cast<std::int32_t>(o.mode)},
                    {"unit", o.unit},
                    {"custom_unit", o.custom_unit},
                    {"int_option_1", o.int_option_1},
                    {"int_option_2", o.int_option_2},
                    {"int_option_3", o.int_option_3},
                    {"flag_option_1", o.flag_option_1},
                    {"flag_option_2", o.flag_option_2},
                    {"flag_option_3", o.flag_option_3},
                    {"int_option_4", o.int_option_4},
                    {"int_option_5", o.int_option_5},
                    {"limits_enabled", o.limits_enabled},
                    {"has_limit_1", o.has_limit_1},
                    {"limit_1", o.limit_1},
                    {"has_limit_2", o.has_limit_2},
                    {"limit_2", o.limit_2},
                    {"has_limit_3", o.has_limit_3},
                    {"limit_3", o.limit_3},
                    {"has_limit_4", o.has_limit_4},
                    {"limit_4", o.limit_4},
                    {"text_option_2", o.text_option_2},
                    {"text_option_3", o.text_option_3},
                    {"lookup", o.lookup},
                    {"flag_option_4", o.flag_option_4},
                    {"double_option", o.double_option}};
    };

    // Channel 4 must be known to the map before set_value(4, ...) below.
    const auto channels = std::make_shared<zh::settings::channel_map>(std::unordered_map<int, std::string>{{4, "x"}});
    zh::responses::sensor_scan_result values{-2, channels};
    // The smallest 64-bit value has no positive counterpart, so a writer that simply negates it to
    // print the digits would overflow.
    values.set_value(4, std::numeric_limits<std::int64_t>::min())
        .set_response_message(mm::libi18n::i18n_msg::create_untranslated("Drive \"0\" \xc3\xa9 \xff"));
    const zh::responses::sensor_scan_result none{3, channels};
    zh::responses::sensor_scan_result failed{5, std::runtime_error("no\nreply")};
    failed.set_error_code(-1).set_response_code(zh::responses::scan_response_codes::scan_error);
    zh::channels::dynamic_channel_options options{7, "channel.output_load", zh::channels::value_mode::integer};
    // The unit is a degree sign and a C, split because C is also a hex digit and would be drawn
    // into the escape. Limits 2 and 4 are set while 1 and 3 keep their defaults, so both states of
    // the flags are written.
    options
        .set_custom_unit(
            "\xc2\xb0"
            "C")
        .set_limit_2(90.0)
        .set_limit_4(99.5);
    options.double_option = -0.1;
    // This text is itself JSON, yet it is sent as a string: its quotes and line break must arrive
    // escaped, not as nested members.
    const std::string document =
        "{\"Text\": \"Gr\xc3\xb6\xc3\x9f"
        "e\"}\n";

    struct message_case {
        std::string name;
        std::string written;
        json expected;
    };
    // Not const, because the scan results are appended below, where their values have to be
    // collected in a loop first.
    std::vector<message_case> cases{
        {"a successful check",
         zh::responses::check_result(9).set_success(true).serialize(),
         {{"type", "check_result"}, {"check_id", 9}, {"success", true}}},
        {"a failed check",
         zh::responses::check_result(-9).serialize(),
         {{"type", "check_result"}, {"check_id", -9}, {"success", false}}},
        {"a channel definition",
         zh::channels::dynamic_channel(11, options).serialize(),
         {{"type", "dynamic_channel"}, {"sensor_id", 11}, {"channel", channel_json(options)}}},
        {"the description",
         zh::messaging::module_information_message(document, true).serialize(),
         {{"type", "module_information"}, {"load_languages", true}, {"document", document}}},
    };
    // The three results cover a stored value, an empty values array, and one built from an
    // exception with a negative error code.
    for (const auto* result : std::vector<const zh::responses::sensor_scan_result*>{&values, &none, &failed}) {
        auto entries = json::array();
        for (const auto& entry : result->values()) {
            entries.push_back(json{{"id", entry.channel_id}, {"value", entry.value}});
        }
        cases.push_back({"a sensor scan result", result->serialize(),
                         json{{"type", "sensor_scan_result"},
                              {"sensor_id", result->sensor_id()},
                              {"response_code", static_cast<std::int32_t>(result->response_code())},
                              {"error_code", result->error_code()},
                              {"message", message_of(result->response_message())},
                              {"values", entries}}});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written, library(c.expected));
    }
}

}  // namespace
