#include "test_support.hpp"

#include <fake_redfish/fake_redfish_server.hpp>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <future>

namespace tarvolin::monitoring_modules::fake_redfish {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

TEST(stopping, does_not_wait_for_idle_or_delayed_connections) {
    // How long the idle and the delayed connection would hold a stop that waited for them.
    constexpr auto wait = 60s;
    auto options = options_for(small_tree());
    options.keep_alive_timeout = wait;
    fake_redfish_server server(options);
    server.set_fault("/redfish/v1", {.delay = wait});

    // One connection that never sends, one kept alive after an answer, one waiting for a delayed answer.
    const int silent = connect_to_loopback(server.port());
    ASSERT_GE(silent, 0);
    const auto kept = client_for(server);
    kept->set_keep_alive(true);
    ASSERT_TRUE(kept->Get("/redfish"));
    auto delayed = std::async(std::launch::async, [&server] { return client_for(server)->Get("/redfish/v1"); });
    while (server.requests().size() < 2) {
        std::this_thread::sleep_for(5ms);
    }

    const auto start = std::chrono::steady_clock::now();
    server.stop();
    // A stop that waited took all of it; one that cuts both takes milliseconds, however busy the
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, wait / 2);
    EXPECT_FALSE(delayed.get());

    char byte;
    EXPECT_EQ(::recv(silent, &byte, 1, 0), 0);  // closed by the server
    ::close(silent);
    EXPECT_EQ(connect_to_loopback(server.port()), -1);

    server.stop();  // again: nothing left to do
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(stopping, by_destruction_with_requests_in_flight) {
    // Declared outside the block so that the results outlive the server.
    std::vector<std::future<httplib::Result>> pending;
    {
        fake_redfish_server server(options_for(small_tree()));
        server.set_fault("/redfish/v1/Systems", {.delay = 30s});
        for (int i = 0; i < 4; ++i) {
            pending.push_back(
                std::async(std::launch::async, [&server] { return client_for(server)->Get("/redfish/v1/Systems"); }));
        }
        // Once all four are logged, each task is past its call to client_for and waits for its
        // answer.
        while (server.requests().size() < pending.size()) {
            std::this_thread::sleep_for(5ms);
        }
    }
    for (auto& result : pending) {
        EXPECT_FALSE(result.get());
    }
}

TEST(stopping, many_servers_one_after_another) {
    // Twenty full rounds of start, answer and destruction, so one that left something behind could
    // disturb the next.
    for (int i = 0; i < 20; ++i) {
        fake_redfish_server server(options_for(small_tree()));
        ASSERT_TRUE(client_for(server)->Get("/redfish"));
    }
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::fake_redfish
