// Soak through the nine exports: many scans of each sensor kind, many meta-scans and checks. After
// a warm-up, neither the heap nor the resident size nor the open descriptors grow, a sensor keeps
// one connection, each meta-scan and check opens exactly one and closes it, and LeakSanitizer
// finds nothing.
//
// The counts are reduced by default (1,000 scans per kind, 100 meta-scans per kind and checks);
// RELIABILITY_SOAK=full runs the full size (10,000 and 1,000). The heap is counted without glibc's
// per-thread caches of freed blocks (GLIBC_TUNABLES=glibc.malloc.tcache_count=0): CTest sets the
// tunable, and run by hand the test starts itself again with it.
#include <reliability/module_under_test.hpp>
#include <reliability/process_usage.hpp>
#include <test_peers/child_process.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::reliability {
namespace {

struct soak_counts {
    std::size_t scans;
    std::size_t calls;  // meta-scans per kind, checks
};

soak_counts counts() {
    const char* size = std::getenv("RELIABILITY_SOAK");
    if (size != nullptr && std::string(size) == "full") {
        return {10000, 1000};
    }
    return {1000, 100};
}

// Bounds of growth after the warm-up, over all of it and over its second half (where a steady
// leak shows as it did in the first). The heap is counted to the byte, without the per-thread
// caches and once the server has closed what the module closed and ended the threads that served
// it, so that it moves by a few bytes however busy the machine; the resident size also moves with
// the allocator's free lists and thread stacks, so its bounds are looser.
constexpr std::size_t heap_bound = 256 * 1024;
constexpr std::size_t heap_half_bound = 32 * 1024;
constexpr std::size_t resident_bound = 8 * 1024 * 1024;
constexpr std::size_t resident_half_bound = 1024 * 1024;

// What the process holds at one point of the soak, once the server has closed every connection
// but the `open` ones the module keeps.
struct usage {
    std::size_t resident;
    std::optional<std::size_t> heap;
    std::size_t descriptors;

    static usage now(module_under_test& module, std::size_t open) {
        // The server sees the module's close at once: only a connection left open waits this out.
        EXPECT_TRUE(module.server().await_open_connections(open, std::chrono::seconds(30)))
            << "the server still serves more than " << open << " connections";
        return {resident_bytes(), heap_in_use(), open_descriptors()};
    }
};

std::string growth(std::size_t from, std::size_t to) {
    return std::to_string(static_cast<long long>(to) - static_cast<long long>(from));
}

void expect_no_growth(const std::string& what, const usage& before, const usage& middle, const usage& after) {
    std::cout << what << " after warm-up: descriptors " << before.descriptors << " -> " << after.descriptors
              << ", resident " << growth(before.resident, middle.resident) << " then "
              << growth(middle.resident, after.resident) << " bytes, heap "
              << growth(before.heap.value_or(0), middle.heap.value_or(0)) << " then "
              << growth(middle.heap.value_or(0), after.heap.value_or(0)) << " bytes\n";
    EXPECT_LE(after.descriptors, before.descriptors) << "open descriptors grew";
    if (sanitized_build()) {
        return;  // the sanitizer's quarantine holds freed memory; LeakSanitizer checks instead
    }
    EXPECT_LE(after.resident, before.resident + resident_bound);
    EXPECT_LE(after.resident, middle.resident + resident_half_bound);
    EXPECT_LE(*after.heap, *before.heap + heap_bound);
    EXPECT_LE(*after.heap, *middle.heap + heap_half_bound);
}

// Runs `one` count times and checks the usage after the first fifth against the middle and the
// end. `one` returns the connections the server accepted during the call: one each, or none where
// the module keeps one connection open between the calls.
void soak(module_under_test& module, const std::string& what, std::size_t count,
          const std::function<std::size_t()>& one, std::size_t connections_per_call) {
    const std::size_t kept_open = connections_per_call == 0 ? 1 : 0;
    const auto warm_up = count / 5;
    const auto middle = warm_up + (count - warm_up) / 2;
    std::size_t connections = 0;
    std::optional<usage> before;
    std::optional<usage> halfway;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == warm_up) {
            before = usage::now(module, kept_open);
        } else if (i == middle) {
            halfway = usage::now(module, kept_open);
        }
        const auto opened = one();
        if (i >= warm_up) {
            connections += opened;
        }
        if (::testing::Test::HasFailure()) {
            FAIL() << "stopped at call " << i;
        }
    }
    expect_no_growth(what, *before, *halfway, usage::now(module, kept_open));
    EXPECT_EQ(connections, (count - warm_up) * connections_per_call);
}

class soak_test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(heap_counts_thread_caches())
            << "glibc's per-thread caches would count freed blocks as heap in use: run with "
               "GLIBC_TUNABLES=glibc.malloc.tcache_count=0, as CTest does";
    }
    void TearDown() override { EXPECT_TRUE(no_leaks_now()) << "LeakSanitizer found leaks"; }

    module_under_test module;
};

TEST_F(soak_test, sensor_scans_keep_memory_descriptors_and_their_one_connection_flat) {
    int id = 1;
    for (const auto f : families) {
        SCOPED_TRACE(sensor_kind(f));
        ASSERT_EQ(module.create(id, module.sensor_block(f)).returned, 0);
        soak(
            module, sensor_kind(f) + " scans", counts().scans,
            [&] {
                const auto record = module.scan(id);
                EXPECT_EQ(record.returned, 0);
                const auto result = record.only("sensor_scan_result");
                EXPECT_TRUE(result && result->at("response_code") == 0);
                return module.server().connection_count();
            },
            0);
        EXPECT_EQ(module.destroy(id).returned, 0);
        ++id;
    }
}

TEST_F(soak_test, meta_scans_and_checks_open_one_connection_each_and_leave_nothing_behind) {
    unsigned request = 1;
    for (const auto f : families) {
        SCOPED_TRACE(metascan_kind(f));
        soak(
            module, metascan_kind(f), counts().calls,
            [&] {
                const auto record = module.metascan(f, 1, request++);
                EXPECT_EQ(record.returned, 0);
                const auto result = record.only("meta_scan_result");
                EXPECT_TRUE(result && result->at("response_code") == 0 && !result->at("entries").empty());
                return module.server().connection_count();
            },
            1);
    }
    SCOPED_TRACE("redfish_check");
    int check = 1;
    soak(
        module, "redfish_check", counts().calls,
        [&] {
            const auto record = module.check(check++);
            EXPECT_EQ(record.returned, 0);
            const auto result = record.only("check_result");
            EXPECT_TRUE(result && result->at("success") == true);
            return module.server().connection_count();
        },
        1);
}

TEST_F(soak_test, sensors_created_and_destroyed_leave_nothing_behind) {
    int id = 1000;
    for (const auto f : families) {
        SCOPED_TRACE(sensor_kind(f));
        const auto block = module.sensor_block(f);
        soak(
            module, sensor_kind(f) + " create, scan, destroy", counts().calls,
            [&] {
                EXPECT_EQ(module.create(id, block).returned, 0);
                const auto record = module.scan(id);
                const auto connections = module.server().connection_count();
                const auto result = record.only("sensor_scan_result");
                EXPECT_TRUE(result && result->at("response_code") == 0);
                EXPECT_EQ(module.destroy(id).returned, 0);
                ++id;
                return connections;
            },
            1);
    }
}

// What an idle sensor holds between its scans: its transport keeps the connection to the server
// alive and libcurl two descriptors of its own, so a host needs a descriptor limit of about three
// per sensor and some. Counted in a child process, where the server's ends of the connections are
// not (they are where the count runs in the test process).
TEST(idle_sensors, each_holds_three_descriptors_its_connection_among_them) {
    module_under_test module;
    std::vector<std::string> blocks;
    for (const auto f : families) {
        blocks.push_back(module.sensor_block(f).serialize());
    }
    constexpr int rounds = 10;
    const auto child = test_peers::run_in_child([&] {
        const auto before = open_descriptors();
        int id = 1;
        for (int round = 0; round < rounds; ++round) {
            for (const auto& block : blocks) {
                module.library().create_sensor_instance(id, block);
                module.library().execute_sensor_scan(id);
                ++id;
            }
        }
        return std::to_string(open_descriptors() - before);
    });
    ASSERT_TRUE(child.completed);
    std::cout << "descriptors held by " << rounds * blocks.size() << " idle sensors: " << child.result << "\n";
    EXPECT_EQ(child.result, std::to_string((child.in_child ? 3 : 4) * rounds * blocks.size()));
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::reliability

// glibc reads its tunables once, when the process starts: a run without the one the soak needs
// starts the same program again with it, once.
int main(int argc, char** argv) {
    using tarvolin::monitoring_modules::reliability::heap_counts_thread_caches;
    if (heap_counts_thread_caches() && std::getenv("SOAK_TEST_RESTARTED") == nullptr) {
        const char* tunables = std::getenv("GLIBC_TUNABLES");
        const std::string wanted = "glibc.malloc.tcache_count=0";
        ::setenv("GLIBC_TUNABLES",
                 (tunables != nullptr && *tunables != '\0' ? std::string(tunables) + ":" : "").append(wanted).c_str(),
                 1);
        ::setenv("SOAK_TEST_RESTARTED", "1", 1);
        ::execv("/proc/self/exe", argv);
        std::perror("soak_test: cannot start itself again with GLIBC_TUNABLES");
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
