/*
 * Turns one settings block, JSON text in a caller's buffer, into a settings object and refuses a
 * block that does not have the expected shape. The constructor parses the bytes through
 * block_reader, checks the members and copies them into the wrapper's own containers, so the
 * buffer is not needed afterwards. A refusal is thrown out of the constructor, so a wrapper that
 * exists has passed these checks. Plain settings and secrets lie in separate stores with a getter
 * each, and the JSON view masks the secrets.
 */
#include "message_json.hpp"

#include <libzorihelper/library_exceptions.hpp>
#include <libzorihelper/sensor_data_wrapper.hpp>

#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>

namespace tarvolin::monitoring_modules::libzorihelper::settings {

namespace {

using json = nlohmann::json;

constexpr const char* masked_secret = "********";
// A block nests three levels deep (the block, its channels, a channel). Deeper ones are refused
// while they are read: nlohmann would otherwise build every level first, some 80 bytes each.
constexpr int max_block_depth = 64;

// The refusal names what is wrong and the size, never a byte of the block: it may hold secrets.
class block_reader final {
public:
    explicit block_reader(unsigned size) : size(size) {}

    // Throws on every call, so the code after a failed check can rely on what was checked.
    [[noreturn]] void refuse(const char* reason) const {
        throw utils::exceptions::message_deserialization_failed(std::string("settings block (") + reason + ")",
                                                                std::to_string(size));
    }

    json parse(const void* data) const {
        if (data == nullptr) {
            refuse("no data");
        }
        if (size == 0) {
            refuse("empty");
        }
        const char* first = static_cast<const char*>(data);
        // The parser would take a NUL byte for the end of the text and ignore what follows.
        if (std::memchr(first, '\0', size) != nullptr) {
            refuse("a NUL byte");
        }
        // One set of names for each object still open. A key belongs to the innermost one, so the
        // same name in two different objects is no repeat.
        std::vector<std::set<std::string>> open_objects;
        bool repeated_member = false;
        const auto watch_members = [&](int depth, json::parse_event_t event, json& parsed) {
            const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
            // Depth counts from 0 at the outermost value: the 64th level opens at depth 63 and
            // passes, the 65th opens at depth 64 and is refused at its opening bracket.
            if (opens && depth >= max_block_depth) {
                static const std::string too_deep = "nested deeper than " + std::to_string(max_block_depth) + " levels";
                refuse(too_deep.c_str());
            }
            if (event == json::parse_event_t::object_start) {
                open_objects.emplace_back();
            } else if (event == json::parse_event_t::object_end) {
                open_objects.pop_back();
            } else if (event == json::parse_event_t::key &&
                       !open_objects.back().insert(parsed.get<std::string>()).second) {
                // The parsed object holds one value per name, so a repeat can only be noticed
                // here, while the keys go by.
                repeated_member = true;
            }
            return true;
        };
        // With exceptions off, a syntax error yields a discarded value instead of an nlohmann
        // exception, whose text can quote the input. What refuse throws inside the callback still
        // passes through.
        json block = json::parse(first, first + size, watch_members, false);
        if (block.is_discarded()) {
            refuse("not valid UTF-8 JSON");
        }
        if (repeated_member) {
            refuse("a member name repeats");
        }
        if (!block.is_object()) {
            refuse("not a JSON object");
        }
        return block;
    }

    // The result refers into block and must not outlive it. A missing member is refused just like
    // one that is not an object.
    const json& string_object(const json& block, const char* member) const {
        const auto found = block.find(member);
        if (found == block.end() || !found->is_object()) {
            refuse("\"settings\", \"secrets\" and \"persistent\" must be objects");
        }
        for (const auto& value : *found) {
            if (!value.is_string()) {
                refuse("a setting or persistent value is not a string");
            }
        }
        return *found;
    }

    // The unsigned test comes first because nlohmann counts unsigned numbers as integers too:
    // 18446744073709551615 read as a signed value would turn into -1 and fit. 2147483648 is one
    // too large, -3 takes the signed branch, and 1.5 is neither and is refused.
    int channel_id(const json& id) const {
        const bool fits = id.is_number_unsigned()  ? id.get<std::uint64_t>() <= std::numeric_limits<int>::max()
                          : id.is_number_integer() ? id.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                                         id.get<std::int64_t>() <= std::numeric_limits<int>::max()
                                                   : false;
        if (!fits) {
            refuse("a channel id is not an integer within 32 bits");
        }
        return id.get<int>();
    }

private:
    unsigned size;
};

// Secrets leave the parsed block as secure strings; what the block still holds is wiped.
void wipe_secrets(json& block) noexcept {
    // A refusal can come before this member was checked, so it may be missing or of another type
    // here.
    const auto found = block.find("secrets");
    if (found == block.end() || !found->is_object()) {
        return;
    }
    for (auto& value : *found) {
        if (value.is_string()) {
            wipe(value.get_ref<std::string&>());
        }
    }
}

}  // namespace

sensor_data_wrapper::sensor_data_wrapper(const void* data, unsigned size) {
    const block_reader reader(size);
    json block = reader.parse(data);
    // Declared after block and so destroyed before it: the secrets are wiped while block still
    // exists, both on a normal exit and when a refusal unwinds the constructor.
    struct secrets_wiper {
        json& block;
        ~secrets_wiper() { wipe_secrets(block); }
    } wiper{block};

    static const std::unordered_set<std::string> members{"kind", "settings", "secrets", "channels", "persistent"};
    for (const auto& [name, value] : block.items()) {
        if (!members.contains(name)) {
            reader.refuse("an unknown top-level member");
        }
    }

    const auto found_kind = block.find("kind");
    if (found_kind == block.end() || !found_kind->is_string() || found_kind->get_ref<const std::string&>().empty()) {
        reader.refuse("\"kind\" must be a non-empty string");
    }
    kind = found_kind->get<std::string>();

    const json& plain = reader.string_object(block, "settings");
    const json& secret = reader.string_object(block, "secrets");
    for (const auto& [key, value] : plain.items()) {
        // With no key in both stores, a key that get_secure_setting answers is refused by
        // get_setting, and a secret cannot show up among the unmasked settings.
        if (secret.contains(key)) {
            reader.refuse("a key stands in both \"settings\" and \"secrets\"");
        }
        values.emplace(key, value.get<std::string>());
    }
    for (const auto& [key, value] : secret.items()) {
        // The secure_string constructor wipes the temporary copy made for its argument; the string
        // left in block is wiped by wiper.
        secrets.emplace(key, secure_string(value.get_ref<const std::string&>()));
    }

    if (block.contains("channels")) {
        const json& list = block["channels"];
        if (!list.is_array()) {
            reader.refuse("\"channels\" must be an array");
        }
        std::set<int> ids;
        for (const auto& entry : list) {
            // A size of 2 together with both names rules out extra members. The presence tests
            // must come before entry["name"] and entry["id"], since the const operator[] of
            // nlohmann requires the key to exist.
            if (!entry.is_object() || entry.size() != 2 || !entry.contains("id") || !entry.contains("name") ||
                !entry["name"].is_string()) {
                reader.refuse("a channel must be {\"id\": integer, \"name\": string}");
            }
            const int id = reader.channel_id(entry["id"]);
            if (!ids.insert(id).second) {
                reader.refuse("a channel id repeats");
            }
            channels.emplace_back(id, entry["name"].get<std::string>());
        }
    }

    // Like the channels, this member may be absent and then leaves the store empty; if present,
    // its values must be strings.
    if (block.contains("persistent")) {
        for (const auto& [key, value] : reader.string_object(block, "persistent").items()) {
            persistent.emplace(key, value.get<std::string>());
        }
    }
}

// The reference points into this wrapper and must not outlive it. A key that exists only as a
// secret is reported as not available.
const std::string& sensor_data_wrapper::get_setting(const std::string& key) const {
    const auto found = values.find(key);
    if (found == values.end()) {
        throw utils::exceptions::setting_not_available(key);
    }
    return found->second;
}

const std::string& sensor_data_wrapper::get_secure_setting(const std::string& key) const {
    const auto found = secrets.find(key);
    if (found == secrets.end()) {
        throw utils::exceptions::setting_not_available(key);
    }
    return found->second.get_as_plaintext();
}

// Builds a new map on each call. The constructor refused repeated ids, so no channel is lost, but
// the order of the block is; to_json keeps it.
std::unordered_map<int, std::string> sensor_data_wrapper::get_channels() const {
    return {channels.begin(), channels.end()};
}

std::unordered_map<std::string, std::string> sensor_data_wrapper::get_persistent_data() const {
    return {persistent.begin(), persistent.end()};
}

// Written directly in dump's form, members in the order kind, settings, secrets, channels,
// persistent: the view goes into the log line that frames every call.
std::string sensor_data_wrapper::to_json() const {
    using messaging::detail::append_string;
    std::string out = R"({"kind":)";
    append_string(out, kind);
    // Writes one JSON object, {} for an empty store. value_of picks the text shown for each value,
    // which lets the secrets share this code without being read.
    const auto append_members = [&out](const auto& members, const auto& value_of) {
        out += '{';
        bool first = true;
        for (const auto& [key, value] : members) {
            if (!first) {
                out += ',';
            }
            first = false;
            append_string(out, key);
            out += ':';
            append_string(out, value_of(value));
        }
        out += '}';
    };
    const auto itself = [](const std::string& value) -> const std::string& { return value; };
    out += R"(,"settings":)";
    append_members(values, itself);
    out += R"(,"secrets":)";
    // The same eight characters stand for every secret, even an empty one, so the length does not
    // show either. Being static, the string can be returned by reference from a lambda that
    // captures nothing.
    static const std::string masked = masked_secret;
    append_members(secrets, [](const secure_string&) -> const std::string& { return masked; });
    out += R"(,"channels":[)";
    for (std::size_t i = 0; i < channels.size(); ++i) {
        out += i == 0 ? R"({"id":)" : R"(,{"id":)";
        out += std::to_string(channels[i].first);
        out += R"(,"name":)";
        append_string(out, channels[i].second);
        out += '}';
    }
    out += R"(],"persistent":)";
    append_members(persistent, itself);
    out += '}';
    return out;
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::settings
