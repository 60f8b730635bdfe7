#include <test_peers/thread_stopwatch.hpp>

#include <time.h>

#include <algorithm>
#include <fstream>

namespace tarvolin::monitoring_modules::test_peers {

namespace {

using std::chrono::nanoseconds;

// The calling thread's CPU time since it started.
nanoseconds cpu_now() {
    timespec cpu{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return std::chrono::seconds(cpu.tv_sec) + nanoseconds(cpu.tv_nsec);
}

// The calling thread's times since some fixed point: wall-clock, CPU and queued time.
thread_times thread_times_now() {
    thread_times now;
    now.wall = std::chrono::steady_clock::now().time_since_epoch();
    now.running = cpu_now();
    // Time on the CPU, time waiting on a run queue (both in ns), time slices.
    std::ifstream schedstat("/proc/thread-self/schedstat");
    long long on_cpu = 0;
    long long run_delay = 0;
    if (schedstat >> on_cpu >> run_delay) {
        now.queued = nanoseconds(run_delay);
    }
    return now;
}

}  // namespace

double thread_cpu_seconds() {
    return std::chrono::duration<double>(cpu_now()).count();
}

nanoseconds thread_times::blocked() const {
    // The clocks are read one after the other, a few microseconds apart.
    return std::max(nanoseconds(0), wall - running - queued);
}

thread_stopwatch::thread_stopwatch() : start_(thread_times_now()) {}

thread_times thread_stopwatch::read() const {
    const auto now = thread_times_now();
    return {now.wall - start_.wall, now.running - start_.running, now.queued - start_.queued};
}

}  // namespace tarvolin::monitoring_modules::test_peers
