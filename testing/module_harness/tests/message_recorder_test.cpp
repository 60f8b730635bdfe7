#include <module_harness/exceptions.hpp>
#include <module_harness/message_recorder.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace harness = tarvolin::monitoring_modules::module_harness;

namespace {

// Takes the text by value because the callback wants a mutable pointer. The buffer dies when this
// returns, so the later checks on raw pass only if the recorder made its own copy.
void send(harness::host_callback callback, std::uint64_t module_id, std::string text) {
    callback(module_id, text.data(), static_cast<unsigned>(text.size()));
}

TEST(message_recorder, keeps_raw_bytes_and_parsed_json) {
    struct case_t {
        const char* name;
        std::string raw;
        bool is_json;
        std::string type;
    };
    // The type is empty both for valid JSON that has none, such as an array, and for bytes that do
    // not parse. The 0xff byte can never occur in UTF-8, so that message counts as not JSON
    // although its structure is fine.
    const case_t cases[] = {
        {"log", R"({"type":"log","text":"hi"})", true, "log"},
        {"no type", R"({"text":"hi"})", true, ""},
        {"array", R"([1,2])", true, ""},
        {"not json", "{broken", false, ""},
        {"invalid utf-8", "{\"type\":\"log\",\"text\":\"\xff\"}", false, ""},
        {"empty", "", false, ""},
    };
    harness::message_recorder recorder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One recorder serves all cases, so it is emptied first; otherwise the size check would
        // fail from the second case on.
        recorder.clear();
        send(recorder.callback(), 3, c.raw);
        const auto messages = recorder.messages();
        ASSERT_EQ(messages.size(), 1U);
        EXPECT_EQ(messages[0].raw, c.raw);
        EXPECT_EQ(messages[0].module_id, 3U);
        EXPECT_EQ(messages[0].is_json(), c.is_json);
        EXPECT_EQ(messages[0].type(), c.type);
    }
    recorder.clear();
    // A null pointer with size 0 still counts as a message, with empty raw bytes.
    recorder.callback()(4, nullptr, 0);
    ASSERT_EQ(recorder.size(), 1U);
    EXPECT_TRUE(recorder.messages()[0].raw.empty());
}

TEST(message_recorder, finds_messages_by_type_and_takes_them) {
    harness::message_recorder recorder;
    send(recorder.callback(), 1, R"({"type":"log","text":"one"})");
    send(recorder.callback(), 1, R"({"type":"check_result","check_id":1,"success":true})");
    send(recorder.callback(), 1, R"({"type":"log","text":"two"})");
    // The text is a number here: the message counts as a log, but log_texts gives an empty string
    // for it, which keeps its place in the list.
    send(recorder.callback(), 1, R"({"type":"log","text":3})");

    EXPECT_EQ(recorder.count_of_type("log"), 3U);
    EXPECT_EQ(recorder.of_type("check_result").size(), 1U);
    EXPECT_FALSE(recorder.first_of_type("meta_scan_result").has_value());
    EXPECT_EQ(recorder.first_of_type("log")->json["text"], "one");
    EXPECT_EQ(recorder.log_texts(), (std::vector<std::string>{"one", "two", ""}));
    // take hands out the messages and empties the recorder, as the next check confirms.
    EXPECT_EQ(recorder.take().size(), 4U);
    EXPECT_EQ(recorder.size(), 0U);
}

TEST(message_recorder, records_concurrent_callers_completely_and_in_order) {
    harness::message_recorder recorder;
    constexpr int threads = 8;
    constexpr int per_thread = 400;
    std::vector<std::thread> senders;
    for (int thread = 0; thread < threads; ++thread) {
        senders.emplace_back([&recorder, thread] {
            for (int index = 0; index < per_thread; ++index) {
                // The thread number serves as module id, which later tells the senders apart.
                send(recorder.callback(), static_cast<std::uint64_t>(thread),
                     R"({"type":"log","index":)" + std::to_string(index) + "}");
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    const auto messages = recorder.messages();
    // 8 threads with 400 messages each make 3200; a single lost one fails here.
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(threads * per_thread));
    std::vector<int> next(threads, 0);
    for (const auto& message : messages) {
        // Senders may interleave freely, but within one sender the order must hold: its first
        // message has index 0, its next one 1, and so on.
        EXPECT_EQ(message.json["index"], next[message.module_id]++);
    }
}

TEST(message_recorder, each_recorder_owns_a_callback_and_stale_ones_are_counted) {
    harness::message_recorder first;
    auto second = std::make_unique<harness::message_recorder>();
    // The callback gets no context argument, so two recorders can be told apart only by having
    // different functions.
    EXPECT_NE(first.callback(), second->callback());

    // Fetched before the recorder is destroyed, as a module would still hold it. Calling it
    // afterwards must be harmless, add one to the stray count and leave the other recorder
    // untouched.
    const auto stale = second->callback();
    second.reset();
    const auto strays = harness::message_recorder::stray_messages();
    send(stale, 1, R"({"type":"log"})");
    EXPECT_EQ(harness::message_recorder::stray_messages(), strays + 1);
    EXPECT_EQ(first.size(), 0U);
}

TEST(message_recorder, listener_sees_each_message_after_it_is_stored) {
    harness::message_recorder recorder;
    std::vector<std::string> seen;
    recorder.set_listener([&](const harness::recorded_message& message) {
        seen.push_back(message.type());
        // Equal sizes show that the message is stored before the listener hears of it. The call to
        // size() also requires that the recorder can be queried from inside its own listener.
        EXPECT_EQ(recorder.size(), seen.size());
    });
    send(recorder.callback(), 1, R"({"type":"log"})");
    send(recorder.callback(), 1, R"({"type":"check_result"})");
    EXPECT_EQ(seen, (std::vector<std::string>{"log", "check_result"}));
}

TEST(message_recorder, without_retention_the_listener_sees_every_message_and_none_is_kept) {
    harness::message_recorder recorder(harness::message_recorder::retention::none);
    std::vector<std::string> seen;
    recorder.set_listener(
        [&seen](const harness::recorded_message& message) { seen.push_back(message.type()); });
    for (int index = 0; index < 1000; ++index) {
        send(recorder.callback(), 1, R"({"type":"log","text":"one of many"})");
    }
    send(recorder.callback(), 1, R"({"type":"check_result"})");
    // 1000 log messages and one check_result.
    EXPECT_EQ(seen.size(), 1001U);
    EXPECT_EQ(seen.back(), "check_result");
    // Nothing is kept, so the queries below find nothing even for types the listener has just
    // seen.
    EXPECT_EQ(recorder.size(), 0U);
    EXPECT_TRUE(recorder.messages().empty());
    EXPECT_EQ(recorder.count_of_type("log"), 0U);
    EXPECT_FALSE(recorder.first_of_type("check_result").has_value());
}

TEST(message_recorder, messages_the_filter_refuses_are_neither_kept_nor_shown) {
    harness::message_recorder recorder;
    std::size_t shown = 0;
    recorder.set_listener([&shown](const harness::recorded_message&) { ++shown; });
    recorder.set_filter([](std::string_view raw) { return raw.find("huge") == std::string_view::npos; });
    send(recorder.callback(), 1, R"({"type":"log","text":"huge"})");
    send(recorder.callback(), 1, R"({"type":"check_result"})");
    EXPECT_EQ(shown, 1U);
    ASSERT_EQ(recorder.size(), 1U);
    EXPECT_EQ(recorder.messages().front().type(), "check_result");
}

TEST(message_recorder, running_out_of_callbacks_is_an_error) {
    // The loop asks for 17 recorders, all kept alive in the vector, and expects the supply of
    // callbacks to run out by then.
    std::vector<std::unique_ptr<harness::message_recorder>> recorders;
    EXPECT_THROW(
        for (int index = 0; index <= 16;
             ++index) { recorders.push_back(std::make_unique<harness::message_recorder>()); },
        harness::exceptions::no_free_callback);
    // Destroying one recorder must free its callback for the next one.
    recorders.pop_back();
    EXPECT_NO_THROW(recorders.push_back(std::make_unique<harness::message_recorder>()));
}

}  // namespace
