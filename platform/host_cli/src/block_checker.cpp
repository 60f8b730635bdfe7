#include "block_checker.hpp"

#include "json_members.hpp"
#include "text_table.hpp"

#include <module_harness/settings_block.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

namespace tarvolin::monitoring_modules::host_cli {

namespace {

using json = nlohmann::json;
namespace keys = module_harness::setting_keys;

std::string quoted(const std::string& text) {
    return "\"" + printable(text) + "\"";
}

std::vector<std::string> strings_in(const json& array) {
    std::vector<std::string> texts;
    for (const auto& element : array) {
        if (element.is_string()) {
            texts.push_back(element.get<std::string>());
        }
    }
    return texts;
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

    void text(const std::string& key) { read(key, false); }
    void secret(const std::string& key) { read(key, true); }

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
    judge.text(keys::host);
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

void judge_setting(block_judge& judge, const std::string& key, const json& setting) {
    if (setting.contains("IntegerSigned")) {
        const json& range = object_of(setting, "IntegerSigned");
        const integer_rules rules{bound(range, "IsMinimumSet", "Minimum"),
                                  bound(range, "IsMaximumSet", "Maximum")};
        judge.integer(key, rules,
                      holds(strings_in(array_of(setting, "Flags")), "SettingFlagRequired"));
    } else if (setting.contains("Selection")) {
        std::vector<std::string> values;
        for (const auto& option : array_of(object_of(setting, "Selection"), "Options")) {
            values.push_back(string_of(option, "Value"));
        }
        judge.selection(key, values);
    } else if (object_of(setting, "Text").contains("Security")) {
        judge.secret(key);
    } else {
        // A required text may be empty: the description itself gives the required user and
        // password the empty text as their default.
        judge.text(key);
    }
}

// Every setting of the sections, keyed section.group.name, in the description's order.
void judge_described_settings(block_judge& judge, const json& description,
                              const std::vector<std::string>& sections) {
    const json& described_sections = object_of(description, "Sections");
    const json& groups = object_of(description, "Groups");
    for (const auto& section : sections) {
        const json& described = object_of(described_sections, section.c_str());
        for (const auto& group : strings_in(array_of(described, "Groups"))) {
            for (const auto& item : array_of(object_of(groups, group.c_str()), "Items")) {
                const json& setting = object_of(item, "Setting");
                const std::string name = string_of(setting, "Name");
                if (!name.empty()) {
                    judge_setting(judge, section + "." + group + "." + name, setting);
                }
            }
        }
    }
}

void add_new(std::vector<std::string>& sections, const std::vector<std::string>& more) {
    for (const auto& section : more) {
        if (!holds(sections, section)) {
            sections.push_back(section);
        }
    }
}

std::vector<std::string> settings_sections(const json& sensor) {
    return strings_in(array_of(object_of(sensor, "Settings"), "Sections"));
}

// The sections whose settings go with a call of `kind`: a sensor's own and the one its first
// meta-scan fills; for a meta-scan, those of the sensors it is the first step of (the host runs it
// with the settings of the sensor being set up); a check's own. Empty when no such kind is
// described.
std::optional<std::vector<std::string>> sections_for(const json& description, block_call call,
                                                     const std::string& kind) {
    const json& sensors = object_of(description, "Sensors");
    const json& meta_scans = object_of(description, "MetaScans");
    std::vector<std::string> sections;
    switch (call) {
    case block_call::create_sensor: {
        const json& sensor = object_of(sensors, kind.c_str());
        if (!sensors.contains(kind)) {
            return std::nullopt;
        }
        sections = settings_sections(sensor);
        const std::string first_step = string_of(sensor, "FirstMetaStep");
        const std::string filled = string_of(object_of(meta_scans, first_step.c_str()), "Section");
        if (!filled.empty()) {
            add_new(sections, {filled});
        }
        return sections;
    }
    case block_call::meta_scan:
        if (!meta_scans.contains(kind)) {
            return std::nullopt;
        }
        for (const auto& sensor : sensors) {
            if (string_of(sensor, "FirstMetaStep") == kind) {
                add_new(sections, settings_sections(sensor));
            }
        }
        return sections;
    case block_call::check: {
        const json& checks = object_of(description, "Checks");
        if (!checks.contains(kind)) {
            return std::nullopt;
        }
        return strings_in(array_of(object_of(checks, kind.c_str()), "Sections"));
    }
    }
    return std::nullopt;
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
    std::optional<std::vector<std::string>> sections;
    if (description.is_object()) {
        // The module picks what to run by the kind before it reads any setting.
        const std::string kind = string_of(block, "kind");
        sections = sections_for(description, call, kind);
        if (!sections) {
            judge.fault("kind", std::string("the module describes no ") + described_as(call) + " " +
                                    quoted(kind));
        }
    }
    judge_base_settings(judge);
    if (sections) {
        judge_described_settings(judge, description, *sections);
    }
    return judge.take();
}

}  // namespace tarvolin::monitoring_modules::host_cli
