/*
 * Builds and edits the JSON settings block that is handed to a module. The setters return the
 * block itself, so calls can be chained, and they create the "settings", "secrets", "persistent"
 * and "channels" members on first use. A key written through set or set_secret is removed from the
 * opposite member, and fill_missing looks in both before it adds a default. The free functions
 * derive setting names from a kind such as "power_supply_sensor" and use them to put together a
 * default block.
 */
#include <module_harness/settings_block.hpp>

#include <module_harness/exceptions.hpp>

#include <map>
#include <utility>

namespace tarvolin::monitoring_modules::module_harness {

namespace {

constexpr const char* settings_member = "settings";
constexpr const char* secrets_member = "secrets";

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

const std::map<std::string, std::vector<std::string>, std::less<>>& known_groups() {
    static const std::map<std::string, std::vector<std::string>, std::less<>> groups{
        {"power_supply", {"path", "memberid", "name", "model", "manufacturer", "serialnumber"}},
        {"system_health",
         {"path", "uuid", "name", "model", "manufacturer", "serialnumber", "assettag"}},
        {"virtual_disk",
         {"disk_path", "disk_name", "capacity", "raid_level", "physical_disk_count", "system_path",
          "system_uuid", "system_name"}},
    };
    return groups;
}

}  // namespace

settings_block::settings_block(std::string kind) {
    set_kind(std::move(kind));
}

// Takes over an existing block after checking its shape. Absent "settings" and "secrets" are
// accepted, a null or an array in their place is not; the kind and the values inside are not
// looked at.
settings_block settings_block::from_json(nlohmann::json block) {
    if (!block.is_object()) {
        throw exceptions::harness_error("a settings block must be a JSON object");
    }
    for (const char* name : {settings_member, secrets_member}) {
        if (block.contains(name) && !block[name].is_object()) {
            throw exceptions::harness_error(std::string("\"") + name + "\" must be an object");
        }
    }
    settings_block result;
    result.block_ = std::move(block);
    return result;
}

// Indexing creates an absent member as null, which is then turned into an empty object, so the
// caller can assign a key right away.
nlohmann::json& settings_block::member(const char* name) {
    auto& value = block_[name];
    if (value.is_null()) {
        value = nlohmann::json::object();
    }
    return value;
}

// Searches with find because a question must not create the member, as indexing would.
bool settings_block::holds(const char* member_name, const std::string& key) const {
    const auto found = block_.find(member_name);
    return found != block_.end() && found->is_object() && found->contains(key);
}

settings_block& settings_block::set_kind(std::string kind) {
    block_["kind"] = std::move(kind);
    return *this;
}

settings_block& settings_block::set(const std::string& key, std::string value) {
    // Moves the key rather than duplicating it: setting a name that is currently a secret leaves
    // it in "settings" only. set_secret does the same the other way round.
    if (holds(secrets_member, key)) {
        block_[secrets_member].erase(key);
    }
    member(settings_member)[key] = std::move(value);
    return *this;
}

settings_block& settings_block::set_secret(const std::string& key, std::string value) {
    if (holds(settings_member, key)) {
        block_[settings_member].erase(key);
    }
    member(secrets_member)[key] = std::move(value);
    return *this;
}

settings_block& settings_block::erase(const std::string& key) {
    for (const char* name : {settings_member, secrets_member}) {
        if (holds(name, key)) {
            block_[name].erase(key);
        }
    }
    return *this;
}

// Existing values win, wherever they are. If defaults has a key under "secrets" and this block
// already has it under "settings", nothing is added, so the key does not end up in both. Kind,
// channels and persistent data are not taken over.
settings_block& settings_block::fill_missing(const settings_block& defaults) {
    for (const char* name : {settings_member, secrets_member}) {
        const auto source = defaults.block_.find(name);
        if (source == defaults.block_.end()) {
            continue;
        }
        for (const auto& [key, value] : source->items()) {
            if (!has_setting(key) && !has_secret(key)) {
                member(name)[key] = value;
            }
        }
    }
    return *this;
}

settings_block& settings_block::add_channel(int id, std::string name) {
    auto& channels = block_["channels"];
    if (channels.is_null()) {
        channels = nlohmann::json::array();
    }
    // The nested pairs become one object, for example {"id":0,"name":"Voltage"}. Ids are not
    // compared, so adding the same id twice gives two entries.
    channels.push_back({{"id", id}, {"name", std::move(name)}});
    return *this;
}

settings_block& settings_block::set_persistent(const std::string& key, std::string value) {
    member("persistent")[key] = std::move(value);
    return *this;
}

bool settings_block::has_setting(const std::string& key) const {
    return holds(settings_member, key);
}

bool settings_block::has_secret(const std::string& key) const {
    return holds(secrets_member, key);
}

settings_block default_block(std::string kind) {
    namespace keys = setting_keys;
    settings_block block(kind);
    block.set(keys::host, "127.0.0.1")
        .set(keys::logging, "enabled")
        .set(keys::timeout, "60")
        .set(keys::interval, "60")
        .set(keys::ipversion, "IPv4")
        .set(keys::user, "")
        .set(keys::protocol, "https")
        .set(keys::port, "443")
        .set(keys::proxy_host, "")
        .set(keys::proxy_port, "")
        .set(keys::proxy_user, "")
        .set_secret(keys::cloud_api_key, "")
        .set_secret(keys::password, "")
        .set_secret(keys::proxy_password, "");
    // Only sensor kinds carry the metascan fields. For "power_supply_sensor" this adds six empty
    // settings, for an unknown sensor kind none, because metascan_fields then returns an empty
    // list.
    if (ends_with(kind, "_sensor")) {
        for (const auto& field : metascan_fields(kind)) {
            block.set(metascan_key(kind, field), "");
        }
    }
    return block;
}

// Strips at most one suffix: "virtual_disk_sensor" and "virtual_disk_metascan" both give
// "virtual_disk", while a kind with neither ending comes back unchanged.
std::string kind_base(std::string_view kind) {
    for (std::string_view suffix : {"_sensor", "_metascan"}) {
        if (ends_with(kind, suffix)) {
            return std::string(kind.substr(0, kind.size() - suffix.size()));
        }
    }
    return std::string(kind);
}

// The sensor and the metascan of one base share their keys. "virtual_disk_sensor" with "capacity"
// gives "virtual_disk_metascan_section.virtual_disk_metascan_group.capacity", and so does
// "virtual_disk_metascan".
std::string metascan_key(std::string_view kind, std::string_view field) {
    const std::string base = kind_base(kind);
    return base + "_metascan_section." + base + "_metascan_group." + std::string(field);
}

// Both possible results are static, so the returned reference stays valid after the call, also for
// a kind that is not in the table.
const std::vector<std::string>& metascan_fields(std::string_view kind) {
    static const std::vector<std::string> none;
    const auto& groups = known_groups();
    const auto found = groups.find(kind_base(kind));
    return found != groups.end() ? found->second : none;
}

}  // namespace tarvolin::monitoring_modules::module_harness
