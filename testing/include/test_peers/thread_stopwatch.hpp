#pragma once

#include <chrono>

namespace tarvolin::monitoring_modules::test_peers {

// Where one thread's time went: on a CPU, ready to run but waiting for one, and the rest of the
// wall-clock time, which it spent blocked (asleep, or waiting for I/O, a lock or a peer). Load on
// the machine adds to the queued time and leaves the other two alone, so a test judges the work
// by `running` and a wait for a time-out by `blocked()`.
struct thread_times {
    std::chrono::nanoseconds wall{0};
    // CPU time, user and system.
    std::chrono::nanoseconds running{0};
    // Zero where the kernel does not count it (no /proc/thread-self/schedstat): then load shows in
    // blocked() as well.
    std::chrono::nanoseconds queued{0};

    std::chrono::nanoseconds blocked() const;
};

// The CPU time the calling thread has used, user and system, in seconds: the difference of two
// readings is what the work between them cost, however busy the machine.
double thread_cpu_seconds();

// Measures the thread that made it, from then until read() (called on the same thread).
class thread_stopwatch final {
public:
    thread_stopwatch();
    thread_times read() const;

private:
    thread_times start_;
};

}  // namespace tarvolin::monitoring_modules::test_peers
