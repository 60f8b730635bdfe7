#include <libzorihelper/library_exceptions.hpp>
#include <libzorihelper/sensor_dispatcher.hpp>
#include <libzorihelper/service_container.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarvolin::monitoring_modules;
using namespace tarvolin::monitoring_modules::libzorihelper;
namespace exceptions = utils::exceptions;

// What the fake sensors did, in order, shared by every sensor of a test.
struct journal {
    std::mutex mutex;
    std::vector<std::string> events;
    std::atomic<int> busy = 0;
    std::atomic<int> overlaps = 0;
    std::condition_variable scans_released;
    bool released = false;

    void add(const std::string& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    bool contains(const std::string& event) {
        std::lock_guard lock(mutex);
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    // A scan takes its time, or ends sooner once the test releases the scans.
    void scan_for(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex);
        scans_released.wait_for(lock, time, [this] { return released; });
    }
    void release_scans() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        scans_released.notify_all();
    }
};

class fake_sensor final : public sensors::sensor_interface {
public:
    fake_sensor(int sensor_id, journal& log, std::chrono::milliseconds scan_time)
        : sensor_id(sensor_id), log(log), scan_time(scan_time) {}
    ~fake_sensor() override { log.add("destroyed " + std::to_string(sensor_id)); }

    int id() const override { return sensor_id; }
    void sensor_log(const std::string& message) override { log.add(message); }
    void sensor_log(const std::string& message, liblog::severity) override { log.add(message); }
    void execute_sensor_scan() override {
        if (log.busy.fetch_add(1) != 0) {
            ++log.overlaps;
        }
        log.add("scan start " + std::to_string(sensor_id));
        log.scan_for(scan_time);
        log.add("scan end " + std::to_string(sensor_id));
        --log.busy;
    }

private:
    int sensor_id;
    journal& log;
    std::chrono::milliseconds scan_time;
};

std::string block(const std::string& kind) {
    // The smallest block the wrapper accepts: a kind and two empty objects.
    return R"({"kind": ")" + kind + R"(", "settings": {}, "secrets": {}})";
}

settings::sensor_data_wrapper wrap(const std::string& bytes) {
    return settings::sensor_data_wrapper(bytes.data(), static_cast<unsigned>(bytes.size()));
}

class dispatcher_test : public ::testing::Test {
protected:
    // The members are built before this body runs, so the dispatcher is ready to take the
    // creators.
    dispatcher_test() {
        dispatcher.sensors.emplace("fake_sensor", [this](std::shared_ptr<module::service_container> passed, int id,
                                                         const settings::sensor_data_wrapper&) {
            // Counts the runs of the creator, to show that a refused creation does not reach it.
            ++creations;
            EXPECT_EQ(passed, container);
            // The creator itself puts the sensor into the stock; the dispatcher does not do it
            // afterwards.
            dispatcher.stock.add_sensor(id, std::make_shared<fake_sensor>(id, log, scan_time));
        });
        dispatcher.sensors.emplace("failing_sensor",
                                   [](std::shared_ptr<module::service_container>, int, const settings::sensor_data_wrapper& wrapper) {
                                       // The blocks made here have empty settings, so this lookup
                                       // throws and the creation fails.
                                       wrapper.get_setting("host");
                                   });
    }

    int create(int sensor_id, const std::string& kind = "fake_sensor") {
        return dispatcher.create_sensor_instance(sensor_id, wrap(block(kind)));
    }

    // The journal outlives the dispatcher, whose sensors write to it when they go.
    journal log;
    // Copied into a sensor when it is created, so a test must set it before calling create; later
    // changes do not touch existing sensors.
    std::chrono::milliseconds scan_time{0};
    int creations = 0;
    std::shared_ptr<module::service_container> container = std::make_shared<module::service_container>();
    module::sensor_dispatcher dispatcher{container};
};

TEST_F(dispatcher_test, creates_scans_and_destroys_a_sensor) {
    EXPECT_EQ(create(5), 0);
    EXPECT_EQ(dispatcher.execute_sensor_scan(5), 0);
    EXPECT_EQ(dispatcher.destroy_sensor_instance(5), 0);

    // "destroyed 5" is already in the journal when the destroy call returns, because the stock
    // held the last reference.
    EXPECT_EQ(log.events, (std::vector<std::string>{"scan start 5", "scan end 5", "destroyed 5"}));
    EXPECT_FALSE(dispatcher.stock.contains(5));
    EXPECT_EQ(create(5), 0) << "an id is free again once its sensor is destroyed";
}

TEST_F(dispatcher_test, refuses_unknown_kinds_and_ids_and_a_second_creation) {
    try {
        create(1, "no_such_sensor");
        FAIL() << "an unknown kind was accepted";
    } catch (const exceptions::sensor_registry_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "A sensor registry error occurred. No sensor kind is registered under \"no_such_sensor\".");
    }
    // The failed creation left nothing behind under id 1, so scanning and destroying it are both
    // refused.
    EXPECT_THROW(dispatcher.execute_sensor_scan(1), exceptions::sensor_not_in_sensor_stock);
    EXPECT_THROW(dispatcher.destroy_sensor_instance(1), exceptions::sensor_not_in_sensor_stock);

    create(1);
    try {
        create(1);
        FAIL() << "a second creation for one id was accepted";
    } catch (const exceptions::sensor_already_registered& error) {
        EXPECT_EQ(std::string(error.what()), "Sensor with ID 1 is already registered.");
    }
    EXPECT_EQ(creations, 1) << "the creator must not run for an id in use";
    // Adds directly to the stock, past the dispatcher's own check, to show that the stock refuses
    // a second sensor as well.
    EXPECT_THROW(dispatcher.stock.add_sensor(1, std::make_shared<fake_sensor>(1, log, scan_time)),
                 exceptions::sensor_already_registered);
}

TEST_F(dispatcher_test, passes_settings_errors_on_and_keeps_nothing) {
    EXPECT_THROW(create(2, "failing_sensor"), exceptions::setting_not_available);
    EXPECT_FALSE(dispatcher.stock.contains(2));
}

TEST_F(dispatcher_test, runs_meta_scans_and_checks_by_name) {
    std::vector<std::string> calls;
    dispatcher.metas.emplace("fake_metascan", [&](std::shared_ptr<module::service_container> passed, int sensor_id,
                                                  unsigned request_id, const settings::sensor_data_wrapper& wrapper) {
        EXPECT_EQ(passed, container);
        calls.push_back(wrapper.get_kind() + " " + std::to_string(sensor_id) + " " + std::to_string(request_id));
    });
    dispatcher.checks.emplace("fake_check", [&](std::shared_ptr<module::service_container>, int check_id,
                                                const settings::sensor_data_wrapper& wrapper) {
        calls.push_back(wrapper.get_kind() + " " + std::to_string(check_id));
    });

    // No sensor 3 was created: a meta-scan takes the id as a plain argument and does not look into
    // the stock.
    EXPECT_EQ(dispatcher.execute_meta_scan(3, 44, wrap(block("fake_metascan"))), 0);
    EXPECT_EQ(dispatcher.execute_check(8, wrap(block("fake_check"))), 0);
    // Each registry is searched on its own: a name known as a check is no meta-scan, and a name
    // known as a sensor kind is no check.
    EXPECT_THROW(dispatcher.execute_meta_scan(3, 45, wrap(block("fake_check"))), exceptions::sensor_registry_error);
    EXPECT_THROW(dispatcher.execute_check(8, wrap(block("fake_sensor"))), exceptions::sensor_registry_error);

    EXPECT_EQ(calls, (std::vector<std::string>{"fake_metascan 3 44", "fake_check 8"}));
}

TEST_F(dispatcher_test, calls_on_one_sensor_never_overlap) {
    // A scan that takes no time would hardly ever overlap another, even without a lock.
    scan_time = std::chrono::milliseconds(1);
    create(1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 10; ++i) {
                dispatcher.execute_sensor_scan(1);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(log.overlaps, 0);
    // 4 threads with 10 scans each, and a start and an end event per scan, make 80.
    EXPECT_EQ(log.events.size(), 80u);
}

TEST_F(dispatcher_test, destroy_waits_for_the_running_scan) {
    scan_time = std::chrono::milliseconds(50);
    create(1);
    std::thread scan([this] { dispatcher.execute_sensor_scan(1); });
    // Waits until the scan has really begun and so holds the lock of sensor 1; otherwise the
    // destroy call could come first and the scan would find no sensor.
    while (log.busy == 0) {
        std::this_thread::yield();
    }

    dispatcher.destroy_sensor_instance(1);
    scan.join();

    // Had the destroy call not waited, "destroyed 1" could not be relied on to come after "scan
    // end 1".
    EXPECT_EQ(log.events, (std::vector<std::string>{"scan start 1", "scan end 1", "destroyed 1"}));
}

TEST_F(dispatcher_test, other_sensors_go_on_while_one_scans) {
    // The scan of sensor 1 lasts until the test releases it, or a minute where the calls on
    // sensor 2 wait for it: their place in the journal shows which, however busy the machine.
    scan_time = std::chrono::seconds(60);
    create(1);
    std::thread slow([this] { dispatcher.execute_sensor_scan(1); });
    while (!log.contains("scan start 1")) {
        std::this_thread::yield();
    }

    scan_time = std::chrono::milliseconds(0);
    create(2);
    dispatcher.destroy_sensor_instance(2);
    log.release_scans();
    slow.join();

    EXPECT_EQ(log.events, (std::vector<std::string>{"scan start 1", "destroyed 2", "scan end 1"}));
}

}  // namespace
