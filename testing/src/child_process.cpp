/*
 * Runs a piece of work in a forked child and reports its result and how far its resident memory
 * rose above the starting level. The child measures itself through /proc and writes the growth in
 * bytes, a newline and the result to a pipe; the parent reads to the end, reaps the child and
 * splits the text. Where __SANITIZE_ADDRESS__ is defined, the work runs in the calling process and
 * no growth is given.
 */
#include <test_peers/child_process.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace tarvolin::monitoring_modules::test_peers {

namespace {

// A "Vm...:  1234 kB" line of /proc/self/status, in bytes.
std::size_t status_bytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The colon check keeps a field from matching a longer name that begins with it.
        if (line.rfind(field, 0) == 0 && line.size() > field.size() && line[field.size()] == ':') {
            // The number parser skips the blanks and stops before the unit: 1234 kB gives 1263616.
            return std::stoull(line.substr(field.size() + 1)) * 1024;
        }
    }
    return 0;
}

void write_all(int fd, const std::string& data) {
    std::size_t written = 0;
    while (written < data.size()) {
        const auto n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

// Turns an exception into text, so that in the child it cannot unwind into the copied frames of
// the parent's code.
std::string result_of(const std::function<std::string()>& work) {
    try {
        return work();
    } catch (const std::exception& error) {
        return std::string("exception: ") + error.what();
    } catch (...) {
        return "exception";
    }
}

[[noreturn]] void measure_and_exit(const std::function<std::string()>& work, int report) {
    // Lowers the peak to what the child holds now (Linux 4.0 and later).
    std::ofstream("/proc/self/clear_refs") << "5";
    const auto start = status_bytes("VmRSS");
    const auto result = result_of(work);
    const auto peak = status_bytes("VmHWM");
    // The values are unsigned, so a peak below the start must become 0 instead of wrapping. A
    // start of 10 MiB and a peak of 74 MiB report 67108864.
    write_all(report, std::to_string(peak > start ? peak - start : 0) + "\n" + result);
    ::close(report);
    // No exit handlers or leak checks of the parent's state in the child.
    ::_exit(0);
}

[[maybe_unused]] child_outcome run_forked(const std::function<std::string()>& work) {
    int report[2];
    if (::pipe(report) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (child == 0) {
        ::close(report[0]);
        measure_and_exit(work, report[1]);
    }
    ::close(report[1]);
    std::string received;
    char buffer[4096];
    // Reading comes before waitpid: a child with more output than the pipe holds blocks in write
    // and would never exit. The end is seen only because the parent has closed its own write end.
    for (;;) {
        const auto n = ::read(report[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    child_outcome outcome;
    outcome.in_child = true;
    // Only the first newline separates, so the result may contain newlines itself.
    const auto line_end = received.find('\n');
    outcome.completed = WIFEXITED(status) && WEXITSTATUS(status) == 0 && line_end != std::string::npos;
    if (outcome.completed) {
        outcome.peak_growth_bytes = std::stoull(received.substr(0, line_end));
        outcome.result = received.substr(line_end + 1);
    }
    return outcome;
}

}  // namespace

child_outcome run_in_child(const std::function<std::string()>& work) {
#if defined(__SANITIZE_ADDRESS__)
    return {std::nullopt, result_of(work), true, false};
#else
    return run_forked(work);
#endif
}

}  // namespace tarvolin::monitoring_modules::test_peers
