// Several host threads at once through the nine exports: each scanning sensors of its own, two
// sharing one sensor, others running meta-scans, checks, sensors created and destroyed, and the
// module description. Every call returns 0 and every result arrives exactly once. Run it under
// ThreadSanitizer with scripts/tsan.sh; any report fails it.
#include <reliability/module_under_test.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <barrier>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace tarvolin::monitoring_modules::reliability {
namespace {

using nlohmann::json;

constexpr int sensors_per_family = 2;
// Counted per thread: the shared sensor gets this many scans from each of its threads, 2 * 40 = 80
// in all.
constexpr int scans_per_sensor = 40;
constexpr int metascan_threads = 2;
constexpr int metascan_rounds = 3;  // each kind, per thread
constexpr int checks = 8;
constexpr int churn_cycles = 4;  // create, scan, destroy; each kind
constexpr int shared_sensor_threads = 2;

// Counts of what arrived, by the ids that the calls carried.
struct arrivals {
    std::map<int, int> scans;                          // sensor id
    // The request id is needed in the key because all meta-scans of the test carry sensor id 1.
    std::map<std::pair<int, int>, int> metascans;      // sensor id, request id
    std::map<int, int> checks;                         // check id
    // A multiset keeps repeats, so a channel announced twice stays visible; a set would hide it.
    std::map<int, std::multiset<int>> channels;        // sensor id: announced channel ids
    std::map<std::string, int> begins;                 // operation
    std::map<std::string, int> ends;
    int failed = 0;  // results that report a failure
    int not_json = 0;
};

// Tallies the messages by type and id and passes over other types. The members are read with at(),
// which throws if one is missing, so a malformed result fails the test instead of being
// miscounted.
arrivals count(const std::vector<module_harness::recorded_message>& messages) {
    arrivals seen;
    for (const auto& message : messages) {
        // Such a message has no members to read, so it is counted and left; the test expects none.
        if (!message.is_json()) {
            ++seen.not_json;
            continue;
        }
        const auto& m = message.json;
        const auto type = message.type();
        if (type == "sensor_scan_result") {
            ++seen.scans[m.at("sensor_id").get<int>()];
            // The comparison adds 0 or 1, so this counts failures and does not sum response codes.
            seen.failed += m.at("response_code") != 0;
        } else if (type == "meta_scan_result") {
            ++seen.metascans[{m.at("sensor_id").get<int>(), m.at("request_id").get<int>()}];
            seen.failed += m.at("response_code") != 0;
        } else if (type == "check_result") {
            ++seen.checks[m.at("check_id").get<int>()];
            seen.failed += m.at("success") != true;
        } else if (type == "dynamic_channel") {
            seen.channels[m.at("sensor_id").get<int>()].insert(m.at("channel").at("id").get<int>());
        } else if (type == "log") {
            const auto text = m.at("text").get<std::string>();
            // Both frames are ten characters long, "End" being padded with blanks. What follows is
            // therefore the same key in both maps, for example "execute_check ###", and the two
            // maps can be compared as a whole.
            for (const auto& [frame, counts] : {std::pair{std::string("### Begin "), &seen.begins},
                                                std::pair{std::string("### End   "), &seen.ends}}) {
                if (text.rfind(frame, 0) == 0) {
                    ++(*counts)[text.substr(frame.size())];
                }
            }
        }
    }
    return seen;
}

// Runs in three phases: sensors and block bytes are prepared on one thread, then all the work runs
// at once, and the messages are counted and compared after the last join. Expectations are whole
// maps, so a lost, repeated or stray result shows up equally.
TEST(concurrency, host_threads_at_once_get_every_result_exactly_once) {
    module_under_test module;
    const auto& library = module.library();

    // The sensors scanned side by side: ids 10.. per family, and one shared by two threads.
    std::map<family, module_harness::settings_block> blocks;
    std::vector<std::pair<int, family>> own_sensors;
    int id = 10;
    for (const auto f : families) {
        // Filled before the threads start and only read afterwards through at(), which inserts
        // nothing, so the threads need no lock for it.
        blocks.emplace(f, module.sensor_block(f));
        for (int i = 0; i < sensors_per_family; ++i) {
            // With the three families and two sensors each, the ids run from 10 to 15, and the
            // shared sensor gets 16.
            own_sensors.emplace_back(id++, f);
        }
    }
    const int shared_sensor = id++;
    for (const auto& [sensor, f] : own_sensors) {
        ASSERT_EQ(module.create(sensor, blocks.at(f)).returned, 0);
    }
    ASSERT_EQ(module.create(shared_sensor, blocks.at(family::system_health)).returned, 0);
    // Serialized ahead of time into a constant map, so the meta-scan threads share finished bytes
    // and do nothing but look them up.
    const auto metascan_blocks = [&] {
        std::map<family, std::string> bytes;
        for (const auto f : families) {
            bytes[f] = module.block(metascan_kind(f)).serialize();
        }
        return bytes;
    }();
    const auto check_block = module.block("redfish_check").serialize();
    // Drops the messages of the creations above, so that count() sees just what the threads
    // caused.
    module.recorder().clear();

    std::vector<std::function<void()>> work;
    // Atomic because all the worker threads may add to it; the main thread checks the sum once
    // they have ended.
    std::atomic<int> bad_returns{0};
    const auto expect_zero = [&](int returned) { bad_returns += returned != 0; };
    for (const auto& [sensor, f] : own_sensors) {
        work.emplace_back([&, sensor = sensor] {
            for (int i = 0; i < scans_per_sensor; ++i) {
                expect_zero(library.execute_sensor_scan(sensor));
            }
        });
    }
    for (int t = 0; t < shared_sensor_threads; ++t) {
        work.emplace_back([&] {
            for (int i = 0; i < scans_per_sensor; ++i) {
                expect_zero(library.execute_sensor_scan(shared_sensor));
            }
        });
    }
    for (int t = 0; t < metascan_threads; ++t) {
        // t is captured by copy: the loop variable is gone by the time the thread runs the
        // function, and a reference to it would dangle.
        work.emplace_back([&, t] {
            for (int round = 0; round < metascan_rounds; ++round) {
                for (const auto f : families) {
                    // Gives each request its own id as long as the family's value stays below 10
                    // and the rounds below 100: thread 1, round 2 and family value 0 make 2000 +
                    // 20 + 0 = 2020. The expected map below repeats the formula, so both must
                    // change together.
                    const auto request = static_cast<unsigned>(1000 * (t + 1) + 10 * round + static_cast<int>(f));
                    expect_zero(library.execute_meta_scan(1, request, metascan_blocks.at(f)));
                }
            }
        });
    }
    work.emplace_back([&] {
        for (int check = 1; check <= checks; ++check) {
            expect_zero(library.execute_check(check, check_block));
        }
    });
    // Ids from 500 upwards belong to this thread alone. Each is created, scanned once and
    // destroyed, in that order, while the other threads keep the module busy.
    work.emplace_back([&] {
        int churned = 500;
        for (int cycle = 0; cycle < churn_cycles; ++cycle) {
            for (const auto f : families) {
                const auto bytes = blocks.at(f).serialize();
                expect_zero(library.create_sensor_instance(churned, bytes));
                expect_zero(library.execute_sensor_scan(churned));
                expect_zero(library.destroy_sensor_instance(churned));
                ++churned;
            }
        }
    });
    work.emplace_back([&] {
        library.get_module_information(false);
        library.get_module_information(true);
    });

    // Holds back all threads until the last one has arrived, so that their calls overlap. The
    // count must equal the number of threads started below: the main thread does not arrive, and
    // with a higher count they would wait forever.
    std::barrier start(static_cast<std::ptrdiff_t>(work.size()));
    std::vector<std::thread> threads;
    for (auto& one : work) {
        // one refers to an element of work, not to a copy of the loop, so the capture stays valid
        // until the join, provided that work is not changed meanwhile.
        threads.emplace_back([&] {
            start.arrive_and_wait();
            one();
        });
    }
    // All threads must have ended before the messages are taken, and before the locals that they
    // refer to go out of scope.
    for (auto& thread : threads) {
        thread.join();
    }

    EXPECT_EQ(bad_returns.load(), 0);
    const auto seen = count(module.recorder().take());
    EXPECT_EQ(seen.not_json, 0);
    EXPECT_EQ(seen.failed, 0);

    std::map<int, int> scans;
    for (const auto& [sensor, f] : own_sensors) {
        scans[sensor] = scans_per_sensor;
    }
    scans[shared_sensor] = shared_sensor_threads * scans_per_sensor;
    // Four cycles over three families give the ids 500 to 511, one scan each.
    for (int churned = 500; churned < 500 + churn_cycles * static_cast<int>(families.size()); ++churned) {
        scans[churned] = 1;
    }
    EXPECT_EQ(seen.scans, scans);

    std::map<std::pair<int, int>, int> metascans;
    for (int t = 0; t < metascan_threads; ++t) {
        for (int round = 0; round < metascan_rounds; ++round) {
            for (const auto f : families) {
                metascans[{1, 1000 * (t + 1) + 10 * round + static_cast<int>(f)}] = 1;
            }
        }
    }
    EXPECT_EQ(seen.metascans, metascans);

    std::map<int, int> check_results;
    for (int check = 1; check <= checks; ++check) {
        check_results[check] = 1;
    }
    EXPECT_EQ(seen.checks, check_results);

    // A channel is announced once per sensor, however its scans interleave with others.
    for (const auto& [sensor, channels] : seen.channels) {
        // The set drops repeats and the multiset does not: channels 1, 1, 2 would give sizes 2 and
        // 3.
        EXPECT_EQ(std::set<int>(channels.begin(), channels.end()).size(), channels.size()) << "sensor " << sensor;
    }

    // Every call is framed once, begin and end.
    EXPECT_EQ(seen.begins, seen.ends);
    // With the three families this is 6 * 40 + 2 * 40 + 4 * 3 = 332.
    const int scan_calls = static_cast<int>(own_sensors.size()) * scans_per_sensor +
                           shared_sensor_threads * scans_per_sensor + churn_cycles * static_cast<int>(families.size());
    // The key keeps the closing " ###" because count() cuts off only the front of the frame.
    EXPECT_EQ(seen.begins.at("execute_sensor_scan ###"), scan_calls);
    EXPECT_EQ(seen.begins.at("execute_meta_scan ###"), static_cast<int>(metascans.size()));
    EXPECT_EQ(seen.begins.at("execute_check ###"), checks);
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::reliability
