/*
 * Turns parsed command-line options into the settings block for a module call.
 * build_settings_block works in layers, where a later one replaces an earlier one: settings file,
 * single settings, path, then secrets, with the channels added last. fill_defaults needs the
 * module's description, so it runs on the finished block and adds values the user left out. Input
 * that cannot be used is reported as usage_error.
 */
#include "block_builder.hpp"

#include "exceptions.hpp"

#include <fstream>
#include <sstream>

namespace tarvolin::monitoring_modules::host_cli {

namespace {

namespace keys = module_harness::setting_keys;

std::string read_file(const std::string& what, const std::string& path) {
    // Binary mode keeps line ends as they are in the file.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    // An empty file ends here as well, because inserting no characters sets the stream's failbit.
    if (!file || !(content << file.rdbuf())) {
        throw exceptions::usage_error("cannot read the " + what + " " + path);
    }
    return content.str();
}

// A password file holds the password, optionally followed by one line end.
std::string read_secret_file(const std::string& what, const std::string& path) {
    std::string secret = read_file(what, path);
    // Removes one line end and no more: "pw\r\n" gives "pw", "pw\n\n" keeps its first line break,
    // and a lone "\r" at the end stays.
    if (!secret.empty() && secret.back() == '\n') {
        secret.pop_back();
        if (!secret.empty() && secret.back() == '\r') {
            secret.pop_back();
        }
    }
    return secret;
}

module_harness::settings_block read_settings_file(const std::string& path) {
    const std::string text = read_file("settings file", path);
    // The parse_error handler must stay ahead of the general one, which would otherwise catch it
    // and print its message.
    try {
        return module_harness::settings_block::from_json(nlohmann::json::parse(text));
    } catch (const nlohmann::json::parse_error& error) {
        // The parser's own message quotes the text near the error, which may be a secret.
        throw exceptions::usage_error("settings file " + path +
                                      " is not valid JSON (error at byte " +
                                      std::to_string(error.byte) + ")");
    } catch (const std::exception& error) {
        throw exceptions::usage_error("settings file " + path + ": " + error.what());
    }
}

// The file wins over the environment variable. With neither, a secret that came from the settings
// file stays as it is.
void apply_secret(module_harness::settings_block& block, const char* key,
                  const std::optional<std::string>& file, const char* variable,
                  const environment_reader& environment) {
    if (file) {
        block.set_secret(key, read_secret_file("password file", *file));
    } else if (auto value = environment(variable)) {
        block.set_secret(key, std::move(*value));
    }
}

bool ends_with(const std::string& text, const std::string& suffix) {
    // The size test comes first because the unsigned subtraction would wrap around for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

block_call call_of(command what) {
    return what == command::sensor     ? block_call::create_sensor
           : what == command::metascan ? block_call::meta_scan
                                       : block_call::check;
}

std::string full_kind(command what, const std::string& kind) {
    const std::string suffix = what == command::sensor     ? "_sensor"
                               : what == command::metascan ? "_metascan"
                                                           : "_check";
    if (what == command::check && kind.empty()) {
        return "redfish_check";
    }
    // A suffix already there is not doubled: for a sensor, both "power_supply" and
    // "power_supply_sensor" give "power_supply_sensor".
    return ends_with(kind, suffix) ? kind : kind + suffix;
}

module_harness::settings_block build_settings_block(const options& parsed,
                                                    const environment_reader& environment) {
    const std::string kind = full_kind(parsed.what, parsed.kind);
    auto block = parsed.settings_file ? read_settings_file(*parsed.settings_file)
                                      : module_harness::settings_block(kind);
    // Replaces the kind read from a settings file, so the command line decides.
    block.set_kind(kind);
    for (const auto& [key, value] : parsed.settings) {
        block.set(key, value);
    }
    // The path goes to the first metascan field of this kind, or to "path" if it has none, and
    // replaces a value set for the same key above.
    if (parsed.path) {
        const auto& fields = module_harness::metascan_fields(kind);
        block.set(module_harness::metascan_key(kind, fields.empty() ? "path" : fields.front()),
                  *parsed.path);
    }
    apply_secret(block, keys::password, parsed.password_file, "REDFISH_PASSWORD", environment);
    apply_secret(block, keys::proxy_password, parsed.proxy_password_file, "PROXY_PASSWORD",
                 environment);
    try {
        for (const auto& [id, name] : parsed.channels) {
            block.add_channel(id, name);
        }
    } catch (const nlohmann::json::exception&) {
        throw exceptions::usage_error("--channel: the settings file's \"channels\" is not a list");
    }
    return block;
}

void fill_defaults(module_harness::settings_block& block, const options& parsed,
                   const nlohmann::json& description) {
    const std::string kind = full_kind(parsed.what, parsed.kind);
    auto host_defaults = module_harness::default_block(kind);
    // Without described settings for this kind, the host's own defaults are used alone.
    if (const auto described = described_settings(description, call_of(parsed.what), kind)) {
        for (const auto& [key, setting] : *described) {
            // The description decides for every setting it lists.
            host_defaults.erase(key);
            const auto given = setting->find("Default");
            // A default that is not a string counts as none.
            const bool has_default = given != setting->end() && given->is_string();
            // Values already given are kept. A required setting without a default stays absent,
            // even if the host had one, since its key was erased above; an optional one gets an
            // empty text.
            if (block.has_setting(key) || block.has_secret(key) ||
                (!has_default && is_required(*setting))) {
                continue;
            }
            std::string value = has_default ? given->get<std::string>() : std::string();
            if (is_secret(*setting)) {
                block.set_secret(key, std::move(value));
            } else {
                block.set(key, std::move(value));
            }
        }
    }
    block.fill_missing(host_defaults);
    // Comes last, so that no default can bring back a key the user asked to leave out.
    for (const auto& key : parsed.unset) {
        block.erase(key);
    }
}

}  // namespace tarvolin::monitoring_modules::host_cli
