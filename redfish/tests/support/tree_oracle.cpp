/*
 * Works out from the files of a tree what the module should report, without going through the
 * module or a server. Links are turned into file paths and optional fragments by get(), and the
 * walks over chassis and systems are built on it. Field helpers then read texts, readings and
 * health from the JSON. An error the meta-scan would report is thrown as walk_error and becomes
 * part of the result, while a value the oracle does not model leaves as std::runtime_error, so a
 * test stops instead of comparing with a guess.
 */
#include "tree_oracle.hpp"

#include <charconv>
#include <fstream>
#include <set>
#include <stdexcept>
#include <utility>

#include <libparser/i18n_strings.hpp>
#include <libresthelper/i18n_strings.hpp>
#include <redfish/i18n_strings.hpp>

namespace tarvolin::monitoring_modules::redfish::testing {

namespace {

using nlohmann::json;

constexpr auto NOT_AVAILABLE = "n/a";
constexpr auto GROUP_KEY = "power_supply_metascan_section.power_supply_metascan_group.";

// The walk ends with the first error, as the meta-scan does.
struct walk_error {
    // Not derived from std::exception, so the handler in power_supplies() takes only modelled
    // errors and lets library exceptions through.
    std::string transport;
};

// The value at a dotted query ("Status.State", "@odata\\.id" with "\\." for a dot in a name).
const json* member(const json& document, const std::string& query) {
    const json* value = &document;
    std::string name;
    // Goes one level down by the collected name and clears it for the next one. A scalar, an array
    // or a missing name on the way ends the search.
    const auto step = [&] {
        if (!value->is_object() || !value->contains(name)) {
            return false;
        }
        value = &(*value)[name];
        name.clear();
        return true;
    };
    for (std::size_t i = 0; i < query.size(); ++i) {
        // Only a backslash directly before a dot is an escape: "@odata\.id" stays the single name
        // "@odata.id", while "Status.State" steps into "Status" at its dot.
        if (query[i] == '\\' && i + 1 < query.size() && query[i + 1] == '.') {
            name += '.';
            ++i;
        } else if (query[i] == '.') {
            if (!step()) {
                return nullptr;
            }
        } else {
            name += query[i];
        }
    }
    // No dot follows the last name, so its step is still due here.
    return step() ? value : nullptr;
}

// A text as the parser reads it: null is the empty text, numbers their decimal text.
std::optional<std::string> text_of(const json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_null()) {
        return std::string{};
    }
    // An empty string counts as missing, unlike null: shown_text() gives "n/a" for "" but the
    // empty text for null.
    if (value->is_string()) {
        auto text = value->get<std::string>();
        return text.empty() ? std::nullopt : std::optional{text};
    }
    if (value->is_number_integer()) {
        return value->dump();
    }
    throw std::runtime_error("the oracle does not model the value " + value->dump());
}

// A null passes as the empty text; a missing field or an empty string ends the whole walk, with
// the query named in the error.
std::string required_text(const json& document, const std::string& query) {
    if (auto text = text_of(member(document, query))) {
        return *text;
    }
    throw walk_error{libparser::i18n_strings::libparser_error_empty_result(query).transport_form};
}

std::string shown_text(const json& document, const std::string& field) {
    return text_of(member(document, field)).value_or(NOT_AVAILABLE);
}

// A reading as the sensor takes it: integers and decimal texts; anything else is not available.
std::optional<std::int64_t> integer_of(const json& supply, const std::string& field) {
    const json* value = member(supply, field);
    if (value == nullptr || value->is_null() || value->is_boolean() || value->is_number_float()) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    // The whole text must be a number: "750" gives 750, but "750 W" stops at the blank and throws.
    const auto text = value->get<std::string>();
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || end != text.data() + text.size()) {
        throw std::runtime_error("the oracle does not model the reading " + value->dump());
    }
    return number;
}

std::int64_t health_of(const json& supply) {
    const json* state = member(supply, "Status.State");
    // A missing or empty state counts as Enabled. A null state reads as the empty text, which is
    // not "Enabled", and so gives 3.
    const std::string state_text = state == nullptr ? "Enabled" : text_of(state).value_or("Enabled");
    if (state_text != "Enabled") {
        return 3;
    }
    const std::map<std::string, std::int64_t> health{{"Critical", 0}, {"Warning", 1}, {"OK", 2}, {"Offline", 3}};
    // The first field with a text decides, even when the text is unknown: a HealthRollup of
    // "Degraded" gives 3 and Health is not read. Health counts only when the rollup is missing or
    // empty.
    for (const auto* field : {"Status.HealthRollup", "Status.Health"}) {
        if (const auto text = text_of(member(supply, field))) {
            const auto found = health.find(*text);
            return found == health.end() ? 3 : found->second;
        }
    }
    return 3;
}

}  // namespace

tree_oracle::tree_oracle(std::filesystem::path root) : root(std::move(root)) {}

std::string tree_oracle::request_path(const std::string& link) {
    return link.substr(0, link.find_first_of("?#"));
}

std::optional<json> tree_oracle::get(const std::string& link) const {
    auto path = request_path(link);
    // "/redfish/v1/" and "/redfish/v1" must lead to the same file.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const std::string base = "/redfish/v1";
    if (path.compare(0, base.size(), base) != 0) {
        return std::nullopt;
    }
    auto file = root;
    // relative_path() removes the leading "/"; appending an absolute path would replace the root
    // folder instead of extending it.
    for (const auto& segment : std::filesystem::path(path.substr(base.size())).relative_path()) {
        file /= segment;
    }
    std::ifstream in(file / "index.json");
    if (!in) {
        return std::nullopt;
    }
    auto document = json::parse(in);
    const auto hash = link.find('#');
    if (hash == std::string::npos || hash + 1 == link.size()) {
        return document;
    }
    auto pointer = link.substr(hash + 1);
    // Some links write "#Fans/0" without the slash that a JSON pointer needs, so it becomes
    // "/Fans/0".
    if (pointer.front() != '/') {
        pointer.insert(pointer.begin(), '/');
    }
    const json::json_pointer at(pointer);
    // Asked first because at() throws for a member that does not exist.
    if (!document.contains(at)) {
        return std::nullopt;
    }
    return document.at(at);
}

tree_oracle::metascan tree_oracle::power_supplies() const {
    metascan result;
    result.requests = {"/redfish", "/redfish/v1/"};
    // Keys are compared as written, so the same resource linked with and without a trailing "/"
    // counts as two requests.
    std::set<std::string> fetched(result.requests.begin(), result.requests.end());
    const auto fetch = [&](const std::string& link) {
        const auto key = request_path(link);
        if (fetched.insert(key).second) {
            result.requests.push_back(key);
        }
        auto document = get(link);
        // A plain link to nothing ends the walk. A link with a fragment comes back empty instead,
        // and the caller decides what that means.
        if (!document && link.find('#') == std::string::npos) {
            throw walk_error{libresthelper::i18n_strings::libresthelper_error_not_found().transport_form};
        }
        return document;
    };
    const auto link_of = [](const json& document) { return required_text(document, "@odata\\.id"); };

    try {
        // Read with get() because the entry points are already in the request list.
        const auto service_root = get("/redfish/v1").value();
        if (!service_root.contains("Chassis")) {
            throw walk_error{i18n_strings::error_no_chassis_service_found().transport_form};
        }
        const auto collection = fetch(link_of(service_root.at("Chassis"))).value();
        const auto chassis_list = collection.value("Members", json::array());
        if (chassis_list.empty()) {
            throw walk_error{i18n_strings::error_no_chassis_found().transport_form};
        }
        for (const auto& entry : chassis_list) {
            const auto chassis = fetch(link_of(entry));
            // A chassis without a Power link, or with an empty one, adds no supplies but does not
            // end the walk.
            if (!chassis || !chassis->contains("Power") || chassis->at("Power").empty()) {
                continue;
            }
            const auto power = fetch(link_of(chassis->at("Power"))).value();
            // The path setting comes from the Power resource's own "@odata.id", not from the link
            // in the chassis.
            const auto power_path = link_of(power);
            for (const auto& supply : power.value("PowerSupplies", json::array())) {
                // Read before the state is tested, so even a supply that is not enabled ends the
                // walk when it has no MemberId.
                const auto memberid = required_text(supply, "MemberId");
                const auto name = shown_text(supply, "Name");
                const auto model = shown_text(supply, "Model");
                const auto manufacturer = shown_text(supply, "Manufacturer");
                const auto serialnumber = shown_text(supply, "SerialNumber");
                // The state is required here, whereas health_of() takes a missing one as Enabled.
                if (required_text(supply, "Status.State") != "Enabled") {
                    continue;
                }
                const std::string key = GROUP_KEY;
                result.entries.push_back({"Power Supply: " + name + " (" + serialnumber + ")",
                                          {{key + "path", power_path},
                                           {key + "memberid", memberid},
                                           {key + "name", name},
                                           {key + "model", model},
                                           {key + "manufacturer", manufacturer},
                                           {key + "serialnumber", serialnumber}},
                                          supply});
            }
        }
    } catch (const walk_error& error) {
        // One error discards the entries of earlier chassis too; the requests made up to that
        // point stay.
        result.entries.clear();
        result.error = error.transport;
    }
    return result;
}

// No Systems link gives nothing, while a collection without members gives 0.
std::optional<std::size_t> tree_oracle::system_count() const {
    const auto service_root = get("/redfish/v1").value();
    if (!service_root.contains("Systems")) {
        return std::nullopt;
    }
    const auto systems = get(service_root.at("Systems").at("@odata.id").get<std::string>()).value();
    return systems.value("Members", json::array()).size();
}

// Needs a root that links Systems; otherwise at() throws.
std::vector<std::string> tree_oracle::system_links() const {
    const auto service_root = get("/redfish/v1").value();
    const auto systems = get(service_root.at("Systems").at("@odata.id").get<std::string>()).value();
    std::vector<std::string> links;
    for (const auto& member : systems.value("Members", json::array())) {
        links.push_back(member.at("@odata.id").get<std::string>());
    }
    return links;
}

std::map<int, std::int64_t> tree_oracle::power_supply_values(const json& supply) {
    std::map<int, std::int64_t> values{{0, health_of(supply)}};
    const std::vector<std::pair<int, std::vector<std::string>>> readings{
        {1, {"EfficiencyPercent"}},
        {2, {"LineInputVoltage"}},
        {3, {"PowerInputWatts"}},
        {4, {"LastPowerOutputWatts", "PowerOutputWatts"}},
    };
    // The first member with a usable reading wins: channel 4 takes LastPowerOutputWatts and falls
    // back to PowerOutputWatts. A channel without any reading is left out of the map.
    for (const auto& [channel, members] : readings) {
        for (const auto& name : members) {
            if (const auto value = integer_of(supply, name)) {
                values[channel] = *value;
                break;
            }
        }
    }
    const auto capacity = integer_of(supply, "PowerCapacityWatts");
    // The load needs an output reading and a capacity of at least 1, which also rules out a
    // division by zero. The fraction is cut off: 300 W of 800 W is 37.5 and gives 37.
    if (values.contains(4) && capacity && *capacity >= 1) {
        const double load = (static_cast<double>(values[4]) * 100.0) / static_cast<double>(*capacity);
        values[5] = static_cast<std::int64_t>(load);
    }
    return values;
}

}  // namespace tarvolin::monitoring_modules::redfish::testing
