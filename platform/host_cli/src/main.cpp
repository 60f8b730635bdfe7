/*
 * Turns the command line into a run of the host and the outcome into an exit status. Help is
 * answered without entering run_host; other commands are handed to it with the standard streams
 * and a lookup for environment variables. Exceptions caught here become a message on stderr and a
 * usage or internal status.
 */
#include "command_line.hpp"
#include "exceptions.hpp"
#include "exit_codes.hpp"
#include "host_session.hpp"

#include <cstdlib>
#include <iostream>

namespace host_cli = tarvolin::monitoring_modules::host_cli;

int main(int argc, char** argv) {
    try {
        const auto parsed = host_cli::parse_command_line({argv + 1, argv + argc});
        if (parsed.what == host_cli::command::help) {
            std::cout << host_cli::usage_text();
            return host_cli::exit_ok;
        }
        return host_cli::run_host(parsed, std::cout, std::cerr,
                                  [](const std::string& name) -> std::optional<std::string> {
                                      // getenv gives null for an unset variable, which becomes
                                      // nullopt; a variable set to nothing stays an empty string.
                                      const char* value = std::getenv(name.c_str());
                                      return value != nullptr ? std::optional<std::string>(value)
                                                              : std::nullopt;
                                  });
    } catch (const host_cli::exceptions::usage_error& error) {
        std::cerr << "module_host: " << error.what()
                  << "\n(module_host --help lists the options)\n";
        return host_cli::exit_usage;
    } catch (const std::exception& error) {
        std::cerr << "module_host: " << error.what() << '\n';
        return host_cli::exit_internal;
    }
}
