/*
 * Runs a program to its end or to a deadline and returns its output, exit code or signal, and peak
 * memory. run_program builds the argument and environment arrays, spawns the child with stdout and
 * stderr on two pipes, drains both with collect, kills the child on time-out and finally reaps it.
 * The pipe ends and the spawn actions are held by small owning classes, so an exception on the way
 * releases them.
 */
#include <module_harness/program_runner.hpp>

#include <module_harness/exceptions.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tarvolin::monitoring_modules::module_harness {

namespace {

// Owns one descriptor, with -1 for none. Copying is deleted because two owners would close the
// same number twice; make_pipe can still return a pair because the members are built in place.
class file_descriptor final {
public:
    explicit file_descriptor(int fd = -1) noexcept : fd_(fd) {}
    ~file_descriptor() { reset(); }
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    int get() const noexcept { return fd_; }
    void reset() noexcept {
        if (fd_ >= 0) {
            close(fd_);
            // Marks it as closed, so the destructor does not later close a number the system has
            // since handed out again.
            fd_ = -1;
        }
    }

private:
    int fd_;
};

struct output_pipe {
    file_descriptor read_end;
    file_descriptor write_end;
};

output_pipe make_pipe() {
    int fds[2];
    // With O_CLOEXEC the child loses the original pipe ends when it starts its program. The copies
    // that dup2 makes for stdout and stderr do not carry the flag and stay open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw exceptions::program_error(std::string("pipe2: ") + std::strerror(errno));
    }
    return output_pipe{file_descriptor(fds[0]), file_descriptor(fds[1])};
}

// Inherited variables named in changes are left out, then the changes that have a value are added.
// With A=1 and B=2 inherited, changing A to 5 and B to no value gives just A=5.
std::vector<std::string> child_environment(const environment_changes& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // An entry without '=' counts as a name as a whole, since substr then takes the full text.
        if (changes.count(text.substr(0, text.find('='))) == 0) {
            entries.push_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            entries.push_back(name + "=" + *value);
        }
    }
    return entries;
}

// The pointers lead into the strings of texts, so that vector must outlive them and stay
// unchanged. The closing null marks the end of the array for posix_spawn.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

class spawn_actions final {
public:
    spawn_actions() { posix_spawn_file_actions_init(&actions_); }
    ~spawn_actions() { posix_spawn_file_actions_destroy(&actions_); }
    spawn_actions(const spawn_actions&) = delete;
    spawn_actions& operator=(const spawn_actions&) = delete;
    posix_spawn_file_actions_t* get() noexcept { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// Reads both pipes until both are closed or the deadline passes; false on time-out.
bool collect(int out_fd, int err_fd, program_result& result,
             std::chrono::steady_clock::time_point deadline) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* targets[2] = {&result.out, &result.err};
    int open_streams = 2;
    char buffer[4096];
    while (open_streams > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Whole milliseconds are counted, so a remainder below one already ends the wait. A poll
        // that times out with nothing ready also comes back to this test.
        if (left.count() <= 0) {
            return false;
        }
        const int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            throw exceptions::program_error(std::string("poll: ") + std::strerror(errno));
        }
        for (int index = 0; index < 2; ++index) {
            // poll ignores negative descriptors and reports no events for them, which lets a
            // finished stream keep its slot.
            if (fds[index].fd < 0 || fds[index].revents == 0) {
                continue;
            }
            // A hang-up without data also leads here; read then returns 0, which closes the
            // stream.
            const ssize_t count = read(fds[index].fd, buffer, sizeof buffer);
            if (count > 0) {
                targets[index]->append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                fds[index].fd = -1;
                --open_streams;
            }
        }
    }
    return true;
}

}  // namespace

program_result run_program(const std::vector<std::string>& argv, const environment_changes& changes,
                           std::chrono::milliseconds timeout) {
    if (argv.empty()) {
        throw exceptions::program_error("no program given");
    }
    // posix_spawn wants pointers to non-const characters, so it gets a private copy of the
    // arguments.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = child_environment(changes);
    std::vector<char*> argument_pointers = pointers_to(arguments);
    std::vector<char*> environment_pointers = pointers_to(environment);

    output_pipe out = make_pipe();
    output_pipe err = make_pipe();
    spawn_actions actions;
    // A child that reads its input sees the end of file at once instead of waiting on the caller's
    // terminal.
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), out.write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), err.write_end.get(), STDERR_FILENO);

    pid_t child = 0;
    // The path is used as given, without a search through PATH. The error number is the return
    // value, not errno.
    const int spawned = posix_spawn(&child, arguments.front().c_str(), actions.get(), nullptr,
                                    argument_pointers.data(), environment_pointers.data());
    if (spawned != 0) {
        throw exceptions::program_error("cannot start " + arguments.front() + ": " +
                                        std::strerror(spawned));
    }
    // While the parent holds a write end, the pipe never reports its end, and collect would run
    // until the deadline even for a child that has exited.
    out.write_end.reset();
    err.write_end.reset();

    program_result result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!collect(out.read_end.get(), err.read_end.get(), result, deadline)) {
        result.timed_out = true;
        kill(child, SIGKILL);
    }
    int status = 0;
    rusage usage{};
    // Also needed after a kill, since the child stays a zombie until it is reaped. wait4 is used
    // because it delivers the resource usage along with the status.
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // Linux gives ru_maxrss in KiB, so no conversion is needed.
    result.peak_memory_kib = usage.ru_maxrss;
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace tarvolin::monitoring_modules::module_harness
