/*
 * Turns the argument list into one options value in a single pass from left to right, and holds
 * the help text. Arguments that start with two dashes are looked up by name in two tables: one
 * sets a bool member, the other hands a text to a small handler that stores it. The remaining
 * arguments are collected and judged as command and kind only after the loop. Input that does not
 * fit ends the parse with a usage_error, so a caller never receives half-filled options. Numbers
 * that belong to the program are parsed here, while setting values are stored as plain text and
 * not judged.
 */
#include "command_line.hpp"

#include "exceptions.hpp"

#include <module_harness/settings_block.hpp>

#include <charconv>
#include <functional>
#include <limits>
#include <map>

namespace tarvolin::monitoring_modules::host_cli {

namespace {

namespace keys = module_harness::setting_keys;

// std::from_chars takes no leading blank or "+", and takes "-" only for signed types, so "-1" is
// refused for --scans but accepted for --sensor-id. Without an explicit minimum, the lowest value
// of the type is the limit, which only shows in the message.
template <typename Number>
Number parse_number(const std::string& option, const std::string& text,
                    Number minimum = std::numeric_limits<Number>::min()) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text: "12x" parses as 12 but stops at "x". A value too large
    // for the type sets error instead of wrapping round.
    if (error != std::errc{} || end != text.data() + text.size() || value < minimum) {
        throw exceptions::usage_error(option + " expects a number of at least " +
                                      std::to_string(minimum) + ", not \"" + text + "\"");
    }
    return value;
}

// Splits at the first "=", so the value may hold more of them: "a=b=c" gives "a" and "b=c". "a="
// gives an empty value, while "=b" is refused because the key would be empty.
std::pair<std::string, std::string> split_assignment(const std::string& option,
                                                     const std::string& text) {
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw exceptions::usage_error(option + " expects KEY=VALUE, not \"" + text + "\"");
    }
    return {text.substr(0, equals), text.substr(equals + 1)};
}

// Matches by suffix, so keys of several groups are caught without listing them. The size test must
// come first: for a shorter key the unsigned subtraction would wrap and compare would throw
// std::out_of_range.
bool is_secret_key(const std::string& key) {
    const std::string password = ".password";
    return key == keys::cloud_api_key ||
           (key.size() >= password.size() &&
            key.compare(key.size() - password.size(), password.size(), password) == 0);
}

const char* secrets_hint =
    "secrets are never taken from the command line: use REDFISH_PASSWORD or --password-file, "
    "PROXY_PASSWORD or --proxy-password-file, or the \"secrets\" of --settings-file";

using value_handler = std::function<void(options&, const std::string&)>;

// The handler keeps the pointer, not a copy of the text, so key must live as long as the static
// table that stores the handler.
value_handler setting(const char* key) {
    return [key](options& parsed, const std::string& value) {
        parsed.settings.emplace_back(key, value);
    };
}

// Built on the first call and shared afterwards; returning the same map by reference is what lets
// the caller compare a find result with end() from a second call. Handlers that assign let the
// last use win, while those that append keep every use, duplicates included.
const std::map<std::string, value_handler>& value_options() {
    static const std::map<std::string, value_handler> handlers{
        {"--module", [](options& o, const std::string& v) { o.module_path = v; }},
        {"--settings-file", [](options& o, const std::string& v) { o.settings_file = v; }},
        {"--password-file", [](options& o, const std::string& v) { o.password_file = v; }},
        {"--proxy-password-file",
         [](options& o, const std::string& v) { o.proxy_password_file = v; }},
        {"--host", setting(keys::host)},
        {"--port", setting(keys::port)},
        {"--protocol", setting(keys::protocol)},
        {"--user", setting(keys::user)},
        {"--proxy-host", setting(keys::proxy_host)},
        {"--proxy-port", setting(keys::proxy_port)},
        {"--proxy-user", setting(keys::proxy_user)},
        {"--logging", setting(keys::logging)},
        {"--timeout", setting(keys::timeout)},
        {"--interval", setting(keys::interval)},
        {"--ipversion", setting(keys::ipversion)},
        {"--path", [](options& o, const std::string& v) { o.path = v; }},
        {"--set",
         [](options& o, const std::string& v) {
             // The refusal names the key alone, so the secret is not repeated in the error output.
             auto assignment = split_assignment("--set", v);
             if (is_secret_key(assignment.first)) {
                 throw exceptions::usage_error("--set " + assignment.first + ": " + secrets_hint);
             }
             o.settings.push_back(std::move(assignment));
         }},
        {"--unset", [](options& o, const std::string& v) { o.unset.push_back(v); }},
        {"--channel",
         [](options& o, const std::string& v) {
             // "5=Inlet" becomes id 5 and name "Inlet". The id must be a whole int, but the name
             // may be empty.
             const auto [id, name] = split_assignment("--channel", v);
             o.channels.emplace_back(parse_number<int>("--channel", id), name);
         }},
        {"--scans",
         [](options& o, const std::string& v) {
             // The minimum of 1 matters because the scan loop counts from 1 up to this number:
             // with 0 a sensor would be created and destroyed without a scan.
             o.scans = parse_number<unsigned>("--scans", v, 1);
         }},
        {"--module-id",
         [](options& o, const std::string& v) {
             o.module_id = parse_number<std::uint64_t>("--module-id", v);
         }},
        {"--sensor-id",
         [](options& o, const std::string& v) {
             o.sensor_id = parse_number<int>("--sensor-id", v);
         }},
        {"--request-id",
         [](options& o, const std::string& v) {
             o.request_id = parse_number<unsigned>("--request-id", v);
         }},
        {"--check-id",
         [](options& o, const std::string& v) { o.check_id = parse_number<int>("--check-id", v); }},
    };
    return handlers;
}

// Maps to pointers to members, so a new flag needs a bool in options and an entry here, but no
// parsing code.
const std::map<std::string, bool options::*>& flag_options() {
    static const std::map<std::string, bool options::*> flags{
        {"--json", &options::json},
        {"--log", &options::log},
        {"--load-languages", &options::load_languages},
    };
    return flags;
}

command command_named(const std::string& name) {
    static const std::map<std::string, command> commands{
        {"info", command::info},     {"check", command::check}, {"metascan", command::metascan},
        {"sensor", command::sensor}, {"help", command::help},
    };
    const auto found = commands.find(name);
    if (found == commands.end()) {
        throw exceptions::usage_error("unknown command \"" + name + "\"");
    }
    return found->second;
}

// Accepts one argument, or two where the command takes a kind: "info x" and "check a b" are
// refused, "check" alone passes and leaves kind empty.
void take_positional(options& parsed, std::vector<std::string>& positional) {
    if (positional.empty()) {
        throw exceptions::usage_error("no command given");
    }
    parsed.what = command_named(positional.front());
    const bool wants_kind = parsed.what == command::metascan || parsed.what == command::sensor;
    const bool allows_kind = wants_kind || parsed.what == command::check;
    if (wants_kind && positional.size() < 2) {
        throw exceptions::usage_error(positional.front() + " needs a kind");
    }
    if (positional.size() > (allows_kind ? 2U : 1U)) {
        throw exceptions::usage_error("unexpected argument \"" + positional.back() + "\"");
    }
    if (positional.size() == 2) {
        parsed.kind = positional[1];
    }
}

}  // namespace

options parse_command_line(const std::vector<std::string>& arguments) {
    options parsed;
    std::vector<std::string> positional;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // Returns at once, so a missing command or later mistakes do not hide the help. Mistakes
        // further left have already thrown.
        if (argument == "--help" || argument == "-h") {
            parsed.what = command::help;
            return parsed;
        }
        // Only the two-dash prefix marks an option; "-x" counts as positional and is refused later
        // as a command or kind.
        if (argument.rfind("--", 0) != 0) {
            positional.push_back(argument);
            continue;
        }
        const auto equals = argument.find('=');
        // Without "=", equals is npos and substr yields the whole argument.
        const std::string name = argument.substr(0, equals);
        // Tested before the tables so that the user gets the hint instead of "unknown option"; the
        // message leaves out what followed "=".
        if (name == "--password" || name == "--proxy-password") {
            throw exceptions::usage_error(name + ": " + secrets_hint);
        }
        if (const auto flag = flag_options().find(name); flag != flag_options().end()) {
            if (equals != std::string::npos) {
                throw exceptions::usage_error(name + " takes no value");
            }
            parsed.*(flag->second) = true;
            continue;
        }
        const auto handler = value_options().find(name);
        if (handler == value_options().end()) {
            throw exceptions::usage_error("unknown option " + name);
        }
        // "--host=" passes an empty value on. In the separate form the next argument is taken
        // whatever it looks like: "--host --json" sets the host to "--json".
        if (equals != std::string::npos) {
            handler->second(parsed, argument.substr(equals + 1));
        } else if (index + 1 < arguments.size()) {
            // The increment skips the value, which the loop would otherwise read again as an
            // argument of its own.
            handler->second(parsed, arguments[++index]);
        } else {
            throw exceptions::usage_error(name + " needs a value");
        }
    }
    // Runs after the loop, so command and kind may stand before, between or after the options.
    take_positional(parsed, positional);
    return parsed;
}

// The defaults and option names in this text are typed by hand, so a change to the tables or to
// the defaults in options must be repeated here.
const char* usage_text() {
    return R"(usage: module_host [options] <command>

Loads a module library, drives it through its exported functions as a host would, and prints
what the module sends back.

commands:
  -h, --help, help     this text
  info                 the module information document (--load-languages sets the flag)
  check [kind]         run a check (default redfish_check)
  metascan <kind>      run a meta-scan, e.g. power_supply or power_supply_metascan
  sensor <kind>        create a sensor (e.g. power_supply), scan it --scans times with
                       "interval" seconds between scans, destroy it

module:
  --module PATH        the module library (default: the installed one, else the one this
                       build made, else one beside this program)
  --module-id N        module id for InitializeModule (1)
  --sensor-id N, --request-id N, --check-id N      ids of the calls (1)

settings (later options win over earlier ones and over the settings file):
  --settings-file FILE a settings block {"kind","settings","secrets","channels","persistent"};
                       keys it lacks get the defaults
  --host H (127.0.0.1)  --port P (443)  --protocol https|http (https)  --user U
  --proxy-host H  --proxy-port P (8080)  --proxy-user U
                       a setting left out gets the default the module's description gives
  --logging enabled|disabled (enabled)
  --interval S (60)    seconds between the scans of "sensor"; the module only checks it
  --timeout S (60), --ipversion IPv4|IPv6 (IPv4)
                       read and checked by the module, but not used: every request has the
                       fixed limit of 30 s and any IP version the host name resolves to
  --path P             the path field of the kind's meta-scan group
  --set KEY=VALUE      any plain setting, e.g. a meta-scan group field by its full key
  --unset KEY          leave KEY out of the block
  --channel ID=NAME    a channel the host already knows for the sensor
  --scans N            number of sensor scans (1)
secrets (never on the command line):
  Redfish password: --password-file FILE, else $REDFISH_PASSWORD, else the settings file
  proxy password:   --proxy-password-file FILE, else $PROXY_PASSWORD, else the settings file

output:
  a readable summary by default; --json prints every message as received, one per line;
  --log adds the module's log lines to the summary (errors it logs are always shown on stderr)

exit status: 0 success; 1 an export returned non-zero, a check did not succeed, or a meta-scan
  or scan result reported an error (a response code or error code other than 0; a scan that
  names a component at fault with response code 0 is a reading, not an error);
  64 bad options or input files, or a call the module refused for a setting named on stderr;
  69 the module cannot be found or loaded
)";
}

}  // namespace tarvolin::monitoring_modules::host_cli
