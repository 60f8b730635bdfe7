#include "block_checker.hpp"

#include "json_members.hpp"
#include "text_table.hpp"

#include <module_harness/settings_block.hpp>

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvolin::monitoring_modules::host_cli {

namespace {

using json = nlohmann::json;
namespace keys = module_harness::setting_keys;

std::string quoted(const std::string& text) {
    return "\"" + printable(text) + "\"";
}

bool holds(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// An integer setting's text as the module's integer kind takes it: an optional '-' and decimal
// digits (no blank, no '+'), within 64 bits.
std::optional<std::int64_t> whole_number(const std::string& text) {
    const std::size_t first_digit = !text.empty() && text.front() == '-' ? 1 : 0;
    const bool digits_only =
        text.size() > first_digit &&
        std::all_of(text.begin() + static_cast<std::ptrdiff_t>(first_digit), text.end(),
                    [](char c) { return c >= '0' && c <= '9'; });
    std::int64_t value = 0;
    if (!digits_only ||
        std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{}) {
        return std::nullopt;
    }
    return value;
}

struct integer_rules {
    std::optional<std::int64_t> minimum;
    std::optional<std::int64_t> maximum;
};

// Judges the settings of one block, setting by setting, and collects what is at fault.
class block_judge final {
public:
    explicit block_judge(const json& block)
        : settings_(object_of(block, "settings")), secrets_(object_of(block, "secrets")) {}

    bool holds_plain(const std::string& key) const { return settings_.contains(key); }

    // The text, or nullptr when it is not there to be read (the fault is recorded).
    const std::string* text(const std::string& key) { return read(key, false); }
    const std::string* secret(const std::string& key) { return read(key, true); }

    void selection(const std::string& key, const std::vector<std::string>& options) {
        const std::string* value = read(key, false);
        if (value == nullptr || holds(options, *value)) {
            return;
        }
        std::string listed;
        for (const auto& option : options) {
            listed += (listed.empty() ? "" : ", ") + quoted(option);
        }
        fault(key, quoted(*value) + " is not one of " + listed);
    }

    // An empty text is "no value": refused where a number is needed, else left to the module.
    void integer(const std::string& key, integer_rules rules, bool needs_value) {
        const std::string* value = read(key, false);
        if (value == nullptr || (value->empty() && !needs_value)) {
            return;
        }
        if (value->empty()) {
            fault(key, "is empty, but it needs a whole number");
            return;
        }
        const auto number = whole_number(*value);
        // A text that passed whole_number is digits only, safe to show unquoted.
        if (!number) {
            fault(key, quoted(*value) + " is not a whole number within 64 bits");
        } else if (rules.minimum && *number < *rules.minimum) {
            fault(key, *value + " is below the minimum " + std::to_string(*rules.minimum));
        } else if (rules.maximum && *number > *rules.maximum) {
            fault(key, *value + " is above the maximum " + std::to_string(*rules.maximum));
        }
    }

    void fault(const std::string& key, std::string reason) {
        faults_.push_back({printable(key), std::move(reason)});
    }

    std::vector<setting_fault> take() { return std::move(faults_); }

private:
    // The text where the module reads it (a secret among the secrets, any other setting among
    // the plain settings), else nullptr with the fault recorded. No reason shows a value here.
    const std::string* read(const std::string& key, bool secret) {
        const bool plain = settings_.contains(key);
        const bool hidden = secrets_.contains(key);
        if (plain && hidden) {
            fault(key, "stands in both the settings and the secrets");
            return nullptr;
        }
        if (secret ? !hidden : !plain) {
            fault(key, plain    ? "a secret, but it stands among the plain settings"
                       : hidden ? "a plain setting, but it stands among the secrets"
                                : "missing");
            return nullptr;
        }
        const json& value = (secret ? secrets_ : settings_).at(key);
        if (!value.is_string()) {
            fault(key, std::string("is a JSON ") + value.type_name() + ", not a string");
            return nullptr;
        }
        return &value.get_ref<const std::string&>();
    }

    const json& settings_;
    const json& secrets_;
    std::vector<setting_fault> faults_;
};

// The settings every host sends with every call, by its own rules, in the module's reading order.
void judge_base_settings(block_judge& judge) {
    const std::string* host = judge.text(keys::host);
    if (host != nullptr && host->find('@') != std::string::npos) {
        // Never quoted: the text may hold a user and a password.
        judge.fault(keys::host,
                    "holds user information (\"@\"): the user and password are "
                    "settings of their own");
    }
    judge.selection(keys::logging, {"disabled", "enabled"});
    judge.integer(keys::timeout, {0, std::nullopt}, true);
    judge.secret(keys::cloud_api_key);
    judge.selection(keys::ipversion, {"IPv4", "0", "IPv6", "1"});
    // The one base setting with a default: the module reads it only from the plain settings.
    if (judge.holds_plain(keys::interval)) {
        judge.integer(keys::interval, {1, std::nullopt}, true);
    }
}

std::optional<std::int64_t> bound(const json& range, const char* is_set, const char* limit) {
    const auto flag = range.find(is_set);
    const auto found = range.find(limit);
    const bool set = flag != range.end() && *flag == json(true) && found != range.end() &&
                     found->is_number_integer();
    return set ? std::optional<std::int64_t>(found->get<std::int64_t>()) : std::nullopt;
}

// The text of a setting judged by its kind in the description; nullptr where the kind refused it
// or holds no text to judge further.
const std::string* judge_setting(block_judge& judge, const std::string& key, const json& setting) {
    if (is_integer(setting)) {
        const json& range = object_of(setting, "IntegerSigned");
        const integer_rules rules{bound(range, "IsMinimumSet", "Minimum"),
                                  bound(range, "IsMaximumSet", "Maximum")};
        judge.integer(key, rules, is_required(setting));
        return nullptr;
    }
    if (is_selection(setting)) {
        std::vector<std::string> values;
        for (const auto& option : array_of(object_of(setting, "Selection"), "Options")) {
            values.push_back(string_of(option, "Value"));
        }
        judge.selection(key, values);
        return nullptr;
    }
    // A required text may be empty: the description itself gives the required user and password
    // the empty text as their default.
    return is_secret(setting) ? judge.secret(key) : judge.text(key);
}

// The longest user or password the module takes, in bytes.
constexpr std::size_t credential_limit = 1024;

bool is_credential(const std::string& key) {
    return key == keys::user || key == keys::password || key == keys::proxy_user ||
           key == keys::proxy_password;
}

bool is_ipv6_address(std::string_view text) {
    in6_addr address{};
    return ::inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

bool is_ascii_alphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Labels of letters, digits, "-" and "_" between single dots; one dot may end the name.
bool is_host_name(std::string_view text) {
    if (!text.empty() && text.back() == '.') {
        text.remove_suffix(1);
    }
    std::size_t label_length = 0;
    for (const char c : text) {
        if (c == '.' && label_length == 0) {
            return false;
        }
        if (c != '.' && !is_ascii_alphanumeric(c) && c != '-' && c != '_') {
            return false;
        }
        label_length = c == '.' ? 0 : label_length + 1;
    }
    return label_length > 0;
}

namespace proxy_host_reason {
constexpr const char* scheme = "holds a scheme (\"://\"): the proxy is always an HTTP proxy";
constexpr const char* user_info =
    "holds user information (\"@\"): the proxy user and password are settings of their own";
constexpr const char* port = "holds a port: the proxy port is a setting of its own";
constexpr const char* path = "holds a path: a host name or an IP address is expected";
constexpr const char* no_host = "is no host name or IP address";
}  // namespace proxy_host_reason

bool holds_path(std::string_view text) {
    return text.find_first_of("/?#") != std::string_view::npos;
}

// What follows a host that is itself sound: a port (a colon and digits, or the colon alone), a
// path, or what makes the whole text no host.
const char* fault_after_host(std::string_view rest) {
    const bool digits_only =
        std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (rest.front() == ':' && digits_only) {
        return proxy_host_reason::port;
    }
    return holds_path(rest) ? proxy_host_reason::path : proxy_host_reason::no_host;
}

// Why the module refuses a proxy host that is not empty, else nullptr. It takes a host name or an
// IP address only (an IPv6 address with or without brackets), so that libcurl reads no scheme,
// port or credentials out of the text.
const char* proxy_host_fault(std::string_view host) {
    if (host.find("://") != std::string_view::npos) {
        return proxy_host_reason::scheme;
    }
    if (host.find('@') != std::string_view::npos) {
        return proxy_host_reason::user_info;
    }
    if (host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos || !is_ipv6_address(host.substr(1, close - 1))) {
            return proxy_host_reason::no_host;
        }
        return close + 1 == host.size() ? nullptr : fault_after_host(host.substr(close + 1));
    }
    if (holds_path(host)) {
        return proxy_host_reason::path;
    }
    if (is_ipv6_address(host)) {
        return nullptr;
    }
    const auto colon = host.find(':');
    if (colon != std::string_view::npos) {
        return is_host_name(host.substr(0, colon)) ? fault_after_host(host.substr(colon))
                                                   : proxy_host_reason::no_host;
    }
    return is_host_name(host) ? nullptr : proxy_host_reason::no_host;
}

// The module's own rules for a setting, which its description cannot express. No reason quotes
// the value: credentials are secret, and a proxy host in the wrong form may hold them.
void judge_module_rules(block_judge& judge, const std::string& key, const std::string& value) {
    if (is_credential(key) && value.size() > credential_limit) {
        judge.fault(key, "is " + std::to_string(value.size()) + " bytes long, above the limit of " +
                             std::to_string(credential_limit));
    }
    if (key == keys::proxy_host && !value.empty()) {
        if (const char* fault = proxy_host_fault(value)) {
            judge.fault(key, fault);
        }
    }
}

void judge_described_settings(block_judge& judge, const std::vector<described_setting>& settings) {
    for (const auto& [key, setting] : settings) {
        if (const std::string* value = judge_setting(judge, key, *setting)) {
            judge_module_rules(judge, key, *value);
        }
    }
}

const char* described_as(block_call call) {
    switch (call) {
    case block_call::create_sensor:
        return "sensor";
    case block_call::meta_scan:
        return "meta-scan";
    case block_call::check:
        return "check";
    }
    return "kind";
}

}  // namespace

std::vector<setting_fault> find_setting_faults(const json& block, block_call call,
                                               const json& description) {
    block_judge judge(block);
    std::optional<std::vector<described_setting>> settings;
    if (description.is_object()) {
        // The module picks what to run by the kind before it reads any setting.
        const std::string kind = string_of(block, "kind");
        settings = described_settings(description, call, kind);
        if (!settings) {
            judge.fault("kind", std::string("the module describes no ") + described_as(call) + " " +
                                    quoted(kind));
        }
    }
    judge_base_settings(judge);
    if (settings) {
        judge_described_settings(judge, *settings);
    }
    return judge.take();
}

}  // namespace tarvolin::monitoring_modules::host_cli
