/*
 * Checks messages from the receiving side: they are serialized, sent through a message_service
 * into a callback that keeps the bytes, and parsed again for comparison with expected JSON. Single
 * messages go through round_trip with a host of their own, while the logger tests share one host
 * between a container's loggers. The callback points back to its recording_host, so the host has
 * to outlive the service that calls it. Other tests cover delivery from several threads, loggers
 * whose host fails or is absent, and the masking of secrets in logged text.
 */
#include "../src/runtime_log.hpp"

#include <libzorihelper/check_result.hpp>
#include <libzorihelper/library_exceptions.hpp>
#include <libzorihelper/log_registration.hpp>
#include <libzorihelper/message_service.hpp>
#include <libzorihelper/meta_scan_result.hpp>
#include <libzorihelper/metascan_progress.hpp>
#include <libzorihelper/module_information_message.hpp>
#include <libzorihelper/sensor_data_wrapper.hpp>
#include <libzorihelper/sensor_scan_result.hpp>
#include <libzorihelper/service_container.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules;
using namespace tarvolin::monitoring_modules::libzorihelper;
using nlohmann::json;
namespace exceptions = utils::exceptions;

// The host side: every callback's bytes, copied during the call.
struct recording_host {
    // Guards raw both in the callback and in messages(). It also makes the type neither copyable
    // nor movable, so the pointer captured by sender() cannot be left behind by a move.
    std::mutex mutex;
    std::vector<std::string> raw;

    messaging::message_service::sending_function sender() {
        return [this](void* data, unsigned size) {
            std::lock_guard lock(mutex);
            // Copies by pointer and size, so the bytes need no terminator and may hold a NUL.
            raw.emplace_back(static_cast<const char*>(data), size);
        };
    }

    std::vector<json> messages() {
        std::lock_guard lock(mutex);
        std::vector<json> parsed;
        for (const auto& bytes : raw) {
            // Parsing is a check in itself: json::parse throws on malformed JSON and on text that
            // is not UTF-8.
            parsed.push_back(json::parse(bytes));
        }
        return parsed;
    }
};

// Sends one message through a service that lives for that statement. The EXPECT records a wrong
// count without stopping, so an empty list gives a null value instead of calling front() on
// nothing.
json round_trip(const messaging::serializable_interface& message) {
    recording_host host;
    messaging::message_service(host.sender()).send(message);
    const auto messages = host.messages();
    EXPECT_EQ(messages.size(), 1u);
    return messages.empty() ? json() : messages.front();
}

// Channel 1 reaches the map as a registered definition, the channels in known through the
// constructor. With {0, "Status"} passed in, ids 0 and 1 are usable and 2 is not.
std::shared_ptr<settings::channel_map> channels_known_to_host(std::unordered_map<int, std::string> known) {
    auto map = std::make_shared<settings::channel_map>(known);
    map->register_definition(channels::dynamic_channel_options(1, "channel.power_efficiency", channels::value_mode::integer));
    return map;
}

TEST(messages, a_sensor_scan_result_carries_its_values_in_call_order) {
    responses::sensor_scan_result result(17, channels_known_to_host({{0, "Status"}}));
    // Channel 1 is set twice: the second value replaces 95 but keeps the first position, so the
    // expected list is 1 and then 0. Nine billion does not fit in 32 bits.
    result.set_value(1, 95).set_value(0, -1).set_value(1, 9'000'000'000LL);
    result.set_response_message(libi18n::i18n_msg("#:error.fan_failed[Fan 1]", "Fan Fan 1 failed."));

    // JSON objects compare equal whatever the order of their members, while arrays compare by
    // position; the order of values is therefore checked here and that of the members is not.
    EXPECT_EQ(round_trip(result), json::parse(R"({"type": "sensor_scan_result", "sensor_id": 17,
        "response_code": 0, "error_code": 0,
        "message": {"transport": "#:error.fan_failed[Fan 1]", "text": "Fan Fan 1 failed."},
        "values": [{"id": 1, "value": 9000000000}, {"id": 0, "value": -1}]})"));
    EXPECT_THROW(result.set_value(2, 1), exceptions::channel_not_defined);
}

TEST(messages, an_error_result_carries_the_exceptions_message) {
    // An exception from the library's catalog brings its own transport form and text. The plain
    // runtime_error further down has neither and is wrapped in the generic form.
    const exceptions::setting_not_available catalog_error(std::string("host"));
    responses::sensor_scan_result from_catalog(3, catalog_error);
    from_catalog.set_error_code(0).set_response_code(responses::scan_response_codes::scan_error);
    const auto scan = round_trip(from_catalog);
    EXPECT_EQ(scan["response_code"], 3);
    EXPECT_EQ(scan["message"], json::parse(R"({"transport": "#:libzorihelper.error.setting_not_available[host]",
        "text": "The setting \"host\" was not available."})"));
    EXPECT_EQ(scan["values"], json::array());

    responses::meta_scan_result from_plain(4, 9, std::runtime_error("socket closed"));
    from_plain.response(responses::scan_response_codes::metascan_error);
    const auto meta = round_trip(from_plain);
    EXPECT_EQ(meta["response_code"], 5);
    EXPECT_EQ(meta["message"]["transport"], "#:libi18n.error.generic[socket closed]");
    // Looks for the exception's words alone, so the wording around them may change without
    // breaking this test.
    EXPECT_NE(meta["message"]["text"].get<std::string>().find("socket closed"), std::string::npos);
}

TEST(messages, a_meta_scan_result_keeps_its_entries_in_call_order) {
    responses::meta_scan_result result(4, 9);
    // PSU 2 is added before PSU 1, so a writer that sorted its entries would fail.
    result.add_entry(libi18n::i18n_msg::create_untranslated("PSU 2"), {{"s.g.path", "/2"}, {"s.g.name", "PSU 2"}});
    result.add_entry(libi18n::i18n_msg::create_untranslated("PSU 1"), {{"s.g.path", "/1"}});

    EXPECT_EQ(round_trip(result), json::parse(R"({"type": "meta_scan_result", "sensor_id": 4, "request_id": 9,
        "response_code": 0, "message": {"transport": "OK", "text": "OK"},
        "entries": [{"display": {"transport": "PSU 2", "text": "PSU 2"}, "settings": {"s.g.path": "/2", "s.g.name": "PSU 2"}},
                    {"display": {"transport": "PSU 1", "text": "PSU 1"}, "settings": {"s.g.path": "/1"}}]})"));
    EXPECT_EQ(round_trip(responses::meta_scan_result(1, 2))["entries"], json::array());
}

// A result may be as large as the memory its call may hold: it is written into room made once,
// never grown by doubling, which would take up to three times its size while it moves.
TEST(messages, a_meta_scan_result_is_written_into_the_room_it_needs) {
    struct room_case {
        std::string name, text;
        std::size_t entries;
    };
    // The texts grow differently when written: the control 0x01 takes six bytes, a quote or line
    // break two, and an invalid byte three as U+FFFD. A size guessed from the plain length would
    // be too small for those.
    const std::vector<room_case> cases{
        {"plain texts", "System 1", 1},
        {"many entries", "Volume", 3000},
        {"one long text", std::string(1 << 20, 'x'), 1},
        {"escaped controls", std::string(100000, '\x01'), 7},
        {"quotes and line breaks", std::string(50000, '"') + std::string(50000, '\n'), 5},
        {"UTF-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 " + std::string(70000, 'y'), 9},
        {"not UTF-8", std::string(70000, '\xff'), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        responses::meta_scan_result result(4, 9);
        for (std::size_t i = 0; i < c.entries; ++i) {
            result.add_entry(libi18n::i18n_msg::create_untranslated(c.text),
                             {{"s.g.name", c.text}, {"s.g.path", "/" + std::to_string(i)}});
        }
        // For the escaped controls the spare room may be 100000 / 2 + 96 = 50096 bytes, while one
        // such text alone takes 600000 once written. Growth by doubling could leave far more than
        // that unused.
        const auto bytes = result.serialize();
        EXPECT_EQ(json::parse(bytes)["entries"].size(), c.entries);
        // Beyond the message, at most the room its string writer asks for past a text's end.
        EXPECT_LE(bytes.capacity(), bytes.size() + c.text.size() / 2 + 96);
    }
}

TEST(messages, notices_and_check_results_have_their_formats) {
    EXPECT_EQ(round_trip(messaging::metascan_progress(4, 9, 33, "#:metascan.initializing[]")),
              json::parse(R"({"type": "metascan_progress", "sensor_id": 4, "request_id": 9, "progress": 33,
                              "text": "#:metascan.initializing[]"})"));

    // The document is carried as a string and must return byte for byte, with its inner escaped
    // quotes and final line break.
    const std::string document = "{\"Name\": \"Redfish \\\"x\\\"\", \"Text\": \"\xc3\xbc \xf0\x9f\x98\x80\"}\n";
    const auto information = round_trip(messaging::module_information_message(document, true));
    EXPECT_EQ(information["type"], "module_information");
    EXPECT_EQ(information["load_languages"], true);
    EXPECT_EQ(information["document"].get<std::string>(), document);

    // A check counts as failed until set_success(true) is called. The setter returns the message
    // itself, so its result can be sent directly.
    responses::check_result check(8);
    EXPECT_EQ(round_trip(check), json::parse(R"({"type": "check_result", "check_id": 8, "success": false})"));
    EXPECT_EQ(round_trip(check.set_success(true))["success"], true);
}

TEST(messages, texts_that_are_not_utf8_arrive_with_replacement_characters) {
    responses::sensor_scan_result result(1, channels_known_to_host({}));
    result.set_response_message(libi18n::i18n_msg::create_untranslated("Fan \xff\xfe failed"));

    // Each of the two invalid bytes becomes its own U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(round_trip(result)["message"]["text"], "Fan \xef\xbf\xbd\xef\xbf\xbd failed");
}

TEST(message_service, delivers_one_message_at_a_time) {
    std::atomic<bool> in_call = false;
    std::atomic<int> overlaps = 0;
    std::atomic<int> delivered = 0;
    messaging::message_service service([&](void*, unsigned) {
        // exchange returns the previous value, so true means another thread is still inside the
        // callback. The yield below gives other threads a chance to enter while the flag is set.
        if (in_call.exchange(true)) {
            ++overlaps;
        }
        std::this_thread::yield();
        ++delivered;
        in_call = false;
    });

    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs; the
        // service is shared by reference and outlives the joins.
        threads.emplace_back([&service, t] {
            for (int i = 0; i < 200; ++i) {
                service.send(responses::check_result(t * 1000 + i));
            }
        });
    }
    for (auto& thread : threads) {
        // The counters are final only after the joins, and destroying a thread that is still
        // joinable would end the program. Eight threads with 200 messages make the 1600 expected
        // below.
        thread.join();
    }
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(delivered, 1600);
}

// A module's container with both log factories and a message service to a recording host.
class loggers_test : public ::testing::Test {
protected:
    // The member initializers have already created the container when this body runs. The factory
    // captures this and asks for a sender whenever a service is made, so all services made here
    // report to the same host.
    loggers_test() {
        container->factories.add<std::function<std::unique_ptr<messaging::message_service_interface>()>>(
            [this] { return std::make_unique<messaging::message_service>(host.sender()); });
        module::register_runtime_log(container);
        module::register_sensor_log(container);
    }

    // Asks the factory for a separate logger with a number of its own, unlike get_shared, which
    // gives the container's shared one.
    std::unique_ptr<liblog::log_interface> runtime_log() {
        return container->factories.get<module::runtime_log_factory>()();
    }

    // Declared before the container so that it is destroyed after it, since the container's
    // factory refers to this host.
    recording_host host;
    std::shared_ptr<module::service_container> container = std::make_shared<module::service_container>();
};

TEST_F(loggers_test, forward_each_line_as_a_log_message) {
    const auto runtime = runtime_log();
    const auto sensor = container->factories.get<module::sensor_log_factory>()(17);
    runtime->log(liblog::severity::debug, "### Begin execute_check ###");
    sensor->log(liblog::severity::error, "health \"Degraded\" unknown\n");
    sensor->log(liblog::severity::emergency, "bad byte \xc3");

    const auto messages = host.messages();
    ASSERT_EQ(messages.size(), 3u);
    const auto runtime_number = dynamic_cast<logging::runtime_log&>(*runtime).number();
    // The parentheses around the JSON value are needed: braces do not protect commas from the
    // preprocessor, and EXPECT_EQ would see too many arguments.
    EXPECT_EQ(messages[0], (json{{"type", "log"}, {"log", "runtime"}, {"logger", runtime_number}, {"severity", 7},
                                 {"text", "### Begin execute_check ###"}}));
    EXPECT_EQ(messages[1], (json{{"type", "log"}, {"log", "sensor"}, {"logger", sensor->number()}, {"sensor_id", 17},
                                 {"severity", 3}, {"text", "health \"Degraded\" unknown\n"}}));
    EXPECT_EQ(messages[2]["severity"], 0);
    EXPECT_EQ(messages[2]["text"], "bad byte \xef\xbf\xbd");
    // The numbers tell loggers apart in the messages, so a second runtime logger must differ from
    // the first as well.
    EXPECT_NE(runtime_number, sensor->number());
    EXPECT_NE(runtime_number, dynamic_cast<logging::runtime_log&>(*runtime_log()).number());
}

TEST_F(loggers_test, the_containers_runtime_log_holds_the_container_only_weakly) {
    // Makes the container create its shared logger first. If that logger owned the container in
    // return, the two would keep each other alive and the weak pointer would not expire.
    container->get_shared<liblog::log_interface>()->log(liblog::severity::debug, "first line");
    const std::weak_ptr<module::service_container> watched = container;
    const auto survivor = runtime_log();

    container.reset();

    EXPECT_TRUE(watched.expired());
    EXPECT_NO_THROW(survivor->log(liblog::severity::debug, "after the module ended"));
    // The count is still the one from the first line: logging after the container has gone neither
    // throws nor delivers.
    EXPECT_EQ(host.messages().size(), 1u);
}

TEST(loggers_without_host, never_throw) {
    const auto container = std::make_shared<module::service_container>();
    module::register_runtime_log(container);
    const auto log = container->factories.get<module::runtime_log_factory>()();
    EXPECT_NO_THROW(log->log(liblog::severity::debug, "no message service yet"));

    // Added after the logger exists, with a callback that throws; log has to keep that exception
    // from its caller.
    container->factories.add<std::function<std::unique_ptr<messaging::message_service_interface>()>>([] {
        return std::make_unique<messaging::message_service>([](void*, unsigned) { throw std::runtime_error("host"); });
    });
    EXPECT_NO_THROW(log->log(liblog::severity::debug, "the host fails"));
}

TEST_F(loggers_test, the_logged_json_view_of_a_block_holds_no_secret) {
    const std::string block = R"({"kind": "power_supply_sensor",
        "settings": {"host": "127.0.0.1", "redfish_credentials_section.credentials_group.user": "admin"},
        "secrets": {"redfish_credentials_section.credentials_group.password": "Top$ecret-1",
                    "httpproxy.httpproxygroup.password": "Top$ecret-2", "tarvolincloudapikey": ""}})";
    const settings::sensor_data_wrapper wrapper(block.data(), static_cast<unsigned>(block.size()));

    container->get_shared<liblog::log_interface>()->log(liblog::severity::debug, wrapper.to_json());

    ASSERT_EQ(host.raw.size(), 1u);
    // Searches the raw bytes, not one member, so a secret that turned up elsewhere in the message
    // would be found too. Both passwords share this prefix.
    EXPECT_EQ(host.raw[0].find("Top$ecret"), std::string::npos) << host.raw[0];
    // The logged text is JSON inside a JSON message, hence the second parse.
    const auto view = json::parse(host.messages()[0]["text"].get<std::string>());
    EXPECT_EQ(view["secrets"]["redfish_credentials_section.credentials_group.password"], "********");
    EXPECT_EQ(view["settings"]["redfish_credentials_section.credentials_group.user"], "admin");
}

}  // namespace
