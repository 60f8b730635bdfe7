// fake_redfish_server: serves a Redfish tree folder on 127.0.0.1 until SIGTERM or SIGINT.

#include <fake_redfish/exceptions.hpp>
#include <fake_redfish/fake_redfish_server.hpp>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace fake_redfish = tarvolin::monitoring_modules::fake_redfish;

namespace {

constexpr auto default_password_variable = "FAKE_REDFISH_PASSWORD";

constexpr auto usage = R"(usage: fake_redfish_server --tree DIR --user NAME [options]
  --tree DIR             the Redfish tree folder (short or long form)
  --form auto|short|long how the folder maps paths (default: auto)
  --port N               port on 127.0.0.1 (default: 0, a free port)
  --user NAME            user for HTTP Basic authentication
  --password-env VAR     take the password from this environment variable (default: FAKE_REDFISH_PASSWORD)
  --password-file FILE   take the password from the first line of this file
  --cert FILE --key FILE serve HTTPS with this PEM certificate (chain) and key
  --log FILE             write one line per request: method, path, query, credentials, status (TAB-separated)
  --keep-alive SECONDS   idle time before a kept-alive connection is closed (default: 5)
Prints "port N" once listening; stops on SIGTERM or SIGINT.
)";

// The command line as read. main later moves the user, password source and TLS paths into the
// nested server options.
struct program_options {
    fake_redfish::server_options server;
    std::string user;
    std::string password_variable{default_password_variable};
    std::optional<std::string> password_file;
    std::optional<std::string> certificate;
    std::optional<std::string> key;
    std::optional<std::string> log_file;
};

// Ends the process with status 2, for bad arguments and unusable input files; a server_error
// caught in main gives status 1 instead.
[[noreturn]] void fail(const std::string& message) {
    std::cerr << "fake_redfish_server: " << message << '\n';
    std::exit(2);
}

// Accepts text only when stoul consumes all of it and the value is at most max. For a port, "8080"
// passes, "80a" fails because only two of three characters are used, and "70000" fails as larger
// than 65535. What stoul throws for missing digits or overflow ends in the same message.
unsigned long parse_number(const std::string& text, unsigned long max, const std::string& what) {
    try {
        std::size_t used = 0;
        const auto value = std::stoul(text, &used);
        if (used == text.size() && value <= max) {
            return value;
        }
    } catch (const std::exception&) {
    }
    fail("invalid " + what + ": " + text);
}

fake_redfish::tree_form parse_form(const std::string& text) {
    if (text == "auto") {
        return fake_redfish::tree_form::automatic;
    }
    if (text == "short") {
        return fake_redfish::tree_form::short_form;
    }
    if (text == "long") {
        return fake_redfish::tree_form::long_form;
    }
    fail("invalid form: " + text);
}

// Walks the arguments as pairs of option and value; a repeated option replaces the earlier value.
// It returns only when the required options are there, and otherwise ends the process through
// fail, or through exit for --help.
program_options parse_arguments(int argc, char** argv) {
    program_options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--help") {
            std::cout << usage;
            std::exit(0);
        }
        // Tested before a value is fetched, so "--password" as the last argument and
        // "--password=abc" both get this message instead of one about a missing value or an
        // unknown option.
        if (name.rfind("--password", 0) == 0 && name != "--password-env" && name != "--password-file") {
            fail("a password on the command line is visible to every user; use --password-env or --password-file");
        }
        if (i + 1 >= argc) {
            fail("missing value after " + std::string(name) + "\n" + usage);
        }
        // Takes the next argument whatever it looks like, so a value may start with dashes. The
        // increment keeps the loop from reading the value as an option.
        const std::string value = argv[++i];
        if (name == "--tree") {
            options.server.tree = value;
        } else if (name == "--form") {
            options.server.form = parse_form(value);
        } else if (name == "--port") {
            // The limit of 65535 makes the narrowing cast lossless.
            options.server.port = static_cast<std::uint16_t>(parse_number(value, 65535, "port"));
        } else if (name == "--user") {
            options.user = value;
        } else if (name == "--password-env") {
            options.password_variable = value;
        } else if (name == "--password-file") {
            options.password_file = value;
        } else if (name == "--cert") {
            options.certificate = value;
        } else if (name == "--key") {
            options.key = value;
        } else if (name == "--log") {
            options.log_file = value;
        } else if (name == "--keep-alive") {
            options.server.keep_alive_timeout = std::chrono::seconds(parse_number(value, 3600, "keep-alive time"));
        } else {
            fail("unknown option " + std::string(name) + "\n" + usage);
        }
    }
    if (options.server.tree.empty() || options.user.empty()) {
        fail(std::string("--tree and --user are required\n") + usage);
    }
    // True when exactly one of the two is given; main relies on this when it dereferences the key
    // after testing only the certificate.
    if (options.certificate.has_value() != options.key.has_value()) {
        fail("--cert and --key go together");
    }
    return options;
}

// A password file takes precedence over the environment variable, which is then not read at all.
std::string read_password(const program_options& options) {
    if (options.password_file) {
        std::ifstream in(*options.password_file);
        std::string line;
        // An empty file fails here because getline finds nothing to read, while a file that starts
        // with a blank line yields an empty password.
        if (!in || !std::getline(in, line)) {
            fail("cannot read the password file " + *options.password_file);
        }
        // getline drops the '\n' but leaves the '\r' of a CRLF file, which would otherwise become
        // part of the password.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return line;
    }
    const char* value = std::getenv(options.password_variable.c_str());
    // Only an unset variable is an error; one that is set but empty gives an empty password.
    if (value == nullptr) {
        fail("no password: set " + options.password_variable + " or use --password-file");
    }
    return value;
}

// Request paths are data from the peer: control characters must not break the log's lines.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped as well, so that output can be told apart from input: a TAB
        // becomes \x09, while a backslash typed by the peer becomes \x5c. Comparing as unsigned
        // char lets bytes from 0x80 up, such as UTF-8 text, pass unchanged.
        if (byte < 0x20 || byte == 0x7f || c == '\\') {
            // Room for four characters, such as \x1b, and the terminating zero.
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

int main(int argc, char** argv) {
    auto options = parse_arguments(argc, argv);
    options.server.credentials = fake_redfish::basic_credentials{options.user, read_password(options)};
    if (options.certificate) {
        options.server.tls = fake_redfish::tls_files{*options.certificate, *options.key};
    }

    // Declared before the server because the listener holds references to both; they are destroyed
    // after it.
    std::ofstream log;
    std::mutex log_mutex;
    if (options.log_file) {
        log.open(*options.log_file, std::ios::trunc);
        if (!log) {
            fail("cannot write the log file " + *options.log_file);
        }
        options.server.on_request = [&log, &log_mutex](const fake_redfish::request_record& record) {
            // Keeps the fields of one record together on a line if the listener is called from
            // several threads. std::endl flushes, so a reader of the file sees each request
            // without waiting for the exit.
            std::lock_guard lock(log_mutex);
            log << escaped(record.method) << '\t' << escaped(record.path) << '\t' << escaped(record.query) << '\t'
                << (record.credentials_sent ? "yes" : "no") << '\t' << record.status << std::endl;
        };
    }

    // Blocked before the server starts its threads, so that only sigwait below receives them.
    const sigset_t signals = stop_signals();
    // sigwait needs its signals blocked in the calling thread, and new threads inherit this mask.
    // A SIGTERM that comes before the wait stays pending and is picked up there.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    try {
        fake_redfish::fake_redfish_server server(std::move(options.server));
        // Printed once the server object exists, since port 0 leaves the choice of number open
        // until then. The flush matters when a parent process reads this line through a pipe.
        std::cout << "port " << server.port() << std::endl;
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    } catch (const fake_redfish::exceptions::server_error& error) {
        std::cerr << "fake_redfish_server: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
