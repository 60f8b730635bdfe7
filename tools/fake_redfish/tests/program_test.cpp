/*
 * Runs the built server executable as a child process and checks its command line, its output, its
 * log file and its exit status. The class program spawns the child with a given argument list and
 * environment and keeps the read end of a pipe on its stdout. A test first reads the line that
 * announces the port, then talks HTTP to that port, and last calls finish to collect the exit
 * status. The log is read after finish, when the child can no longer be writing to it.
 */
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

extern char** environ;

namespace tarvolin::monitoring_modules::fake_redfish {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

// The program, started with its stdout on a pipe.
class program final {
public:
    // Both lists are taken by value because posix_spawn wants pointers to writable characters;
    // these point into the strings, which stay alive until the call has returned.
    program(std::vector<std::string> arguments, std::vector<std::string> environment) {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These actions run in the child, in the order they were added, before the program starts.
        // Its stdout becomes the pipe, and its error messages are discarded so that they don't
        // clutter the test output.
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        // By convention argv[0] is the program itself. It goes in before any pointer is taken,
        // since inserting moves the strings and would leave earlier pointers dangling.
        arguments.insert(arguments.begin(), FAKE_REDFISH_SERVER_PROGRAM);
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // The child sees these entries and nothing of the test's own environment, so a password
        // variable set in the developer's shell cannot change a result.
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);

        const int result = posix_spawn(&pid_, FAKE_REDFISH_SERVER_PROGRAM, &actions, nullptr, argv.data(), envp.data());
        // The parent's write end is closed below as well. While it was open, read would not report
        // the end of the output after the child exits, and first_line would sit out its time
        // limit.
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_fds[1]);
        output_ = pipe_fds[0];
        if (result != 0) {
            throw std::runtime_error("posix_spawn failed");
        }
    }

    ~program() {
        // After finish the id is -1 and must not be used again: kill with -1 would signal every
        // process the user may signal. SIGKILL cannot be ignored, so the wait below comes to an
        // end.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(output_);
    }

    // The first line of stdout, "" when none came in time.
    std::string first_line() {
        // Reads byte by byte so that nothing after the newline is taken from the pipe. The newline
        // stays in the result, and output that ends early is returned as far as it came.
        std::string line;
        char c;
        while (line.find('\n') == std::string::npos) {
            pollfd entry{output_, POLLIN, 0};
            // The limit of 10 seconds holds for each byte, not for the line. When the child has
            // exited, poll returns at once and read gives 0, which ends the loop too.
            if (::poll(&entry, 1, 10000) <= 0 || ::read(output_, &c, 1) != 1) {
                break;
            }
            line += c;
        }
        return line;
    }

    // Sends the signal (when given) and returns the exit status, -1 when it did not exit normally.
    int finish(int signal_number = 0) {
        // Without a signal this only waits, with no time limit, so it suits a child that ends by
        // itself.
        if (signal_number != 0) {
            ::kill(pid_, signal_number);
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // The child has been reaped; this keeps the destructor from signalling a process id that
        // may belong to another process by now.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // Above 0 only while there is a child to reap.
    pid_t pid_{-1};
    int output_{-1};
};

// "port 8080\n" gives 8080: "port " has 5 characters, and stoul stops at the newline. An empty
// line makes substr throw, which ends the test.
std::uint16_t port_from(const std::string& line) {
    EXPECT_EQ(line.rfind("port ", 0), 0u) << line;
    return static_cast<std::uint16_t>(std::stoul(line.substr(5)));
}

// A file that doesn't exist gives an empty list, which then fails the comparison in the test.
std::vector<std::string> lines_of(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(program, serves_logs_and_stops_on_a_signal) {
    struct signal_case {
        const char* name;
        int signal_number;
        bool password_in_file;
    };
    for (const auto& c : {signal_case{"SIGTERM, password from the environment", SIGTERM, false},
                          signal_case{"SIGINT, password from a file", SIGINT, true}}) {
        SCOPED_TRACE(c.name);
        // A new folder for each round, so the log starts without entries from the round before.
        temporary_folder folder;
        const auto log = folder.path() / "requests.tsv";
        std::vector<std::string> arguments{"--tree", small_tree().string(), "--user", test_credentials.user,
                                           "--log",  log.string()};
        std::vector<std::string> environment;
        if (c.password_in_file) {
            // The file ends with a newline that is not part of the password; the login below
            // succeeds only if the program drops it.
            write_file(folder.path() / "password", test_credentials.password + "\n");
            arguments.insert(arguments.end(), {"--password-file", (folder.path() / "password").string()});
        } else {
            environment.push_back("FAKE_REDFISH_PASSWORD=" + test_credentials.password);
        }
        program server(arguments, environment);
        // Waiting for this line also ensures that the port is known before the first request.
        const auto port = port_from(server.first_line());

        httplib::Client client("127.0.0.1", port);
        client.set_basic_auth(test_credentials.user.c_str(), test_credentials.password.c_str());
        const auto result = client.Get("/redfish/v1/Systems/?$top=1");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        httplib::Client anonymous("127.0.0.1", port);
        EXPECT_EQ(anonymous.Get("/redfish/v1")->status, 401);

        // Status 0 shows that the program handled the signal and left normally; if the signal had
        // killed it, finish would return -1.
        EXPECT_EQ(server.finish(c.signal_number), 0);
        // The columns are method, path, query, whether the credentials were accepted, and status.
        // The path keeps its trailing slash as sent, and a missing query leaves its column empty.
        EXPECT_EQ(lines_of(log), (std::vector<std::string>{"GET\t/redfish/v1/Systems/\t$top=1\tyes\t200",
                                                           "GET\t/redfish/v1\t\tno\t401"}));
    }
}

TEST(program, refuses_bad_invocations) {
    struct invocation_case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int exit_status;
    };
    const std::string tree = small_tree().string();
    const std::string password = "FAKE_REDFISH_PASSWORD=x";
    // Status 2 stands for a wrong invocation, 1 for a valid one whose tree folder is missing. A
    // usable password is present in all cases but "no password", so the named mistake alone causes
    // the refusal. With --password-env OTHER, the default variable is set but must not be used
    // instead.
    const std::vector<invocation_case> cases{
        {"password on the command line", {"--tree", tree, "--user", "u", "--password", "x"}, {password}, 2},
        {"no password", {"--tree", tree, "--user", "u"}, {}, 2},
        {"password variable unset", {"--tree", tree, "--user", "u", "--password-env", "OTHER"}, {password}, 2},
        {"no user", {"--tree", tree}, {password}, 2},
        {"no tree", {"--user", "u"}, {password}, 2},
        {"bad port", {"--tree", tree, "--user", "u", "--port", "70000"}, {password}, 2},
        {"certificate without key", {"--tree", tree, "--user", "u", "--cert", "c.pem"}, {password}, 2},
        {"unknown option", {"--tree", tree, "--user", "u", "--verbose", "1"}, {password}, 2},
        {"missing tree folder", {"--tree", tree + "/absent", "--user", "u"}, {password}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program server(c.arguments, c.environment);
        // A refused start prints nothing to stdout; the "" comes from the end of the output, not
        // from the time limit.
        EXPECT_EQ(server.first_line(), "");
        EXPECT_EQ(server.finish(), c.exit_status);
    }
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::fake_redfish
