#include "message_json.hpp"

#include <libmemory/json_teardown.hpp>
#include <libzorihelper/library_exceptions.hpp>
#include <libzorihelper/sensor_data_wrapper.hpp>

#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace tarvolin::monitoring_modules::libzorihelper::settings {

namespace {

using json = nlohmann::json;

constexpr const char* masked_secret = "********";
// A block nests three levels deep (the block, its channels, a channel). Deeper ones are refused
// while they are read: nlohmann would otherwise build every level first, some 80 bytes each.
constexpr int max_block_depth = 64;

class block_reader;

// nlohmann's own DOM builder, watching the depth and the member names on the way.
class block_events final {
public:
    block_events(json& block, const block_reader& reader) : dom(block, false), reader(reader) {}

    bool null() { return dom.null(); }
    bool boolean(bool value) { return dom.boolean(value); }
    bool number_integer(json::number_integer_t value) { return dom.number_integer(value); }
    bool number_unsigned(json::number_unsigned_t value) { return dom.number_unsigned(value); }
    bool number_float(json::number_float_t value, const json::string_t& text) { return dom.number_float(value, text); }
    bool string(json::string_t& value) { return dom.string(value); }
    bool binary(json::binary_t& value) { return dom.binary(value); }
    bool start_object(std::size_t elements) {
        enter();
        open_objects.emplace_back();
        return dom.start_object(elements);
    }
    bool key(json::string_t& name) {
        repeated_member = !open_objects.back().insert(name).second || repeated_member;
        return dom.key(name);
    }
    bool end_object() {
        open_objects.pop_back();
        --depth;
        return dom.end_object();
    }
    bool start_array(std::size_t elements) {
        enter();
        return dom.start_array(elements);
    }
    bool end_array() {
        --depth;
        return dom.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
        return dom.parse_error(position, token, error);
    }

    bool repeated_member = false;

private:
    void enter();

    nlohmann::detail::json_sax_dom_parser<json> dom;
    const block_reader& reader;
    std::vector<std::set<std::string>> open_objects;
    int depth = 0;
};

// The refusal names what is wrong and the size, never a byte of the block: it may hold secrets.
class block_reader final {
public:
    explicit block_reader(unsigned size) : size(size) {}

    // Throws on every call, so the code after a failed check can rely on what was checked.
    [[noreturn]] void refuse(const char* reason) const {
        throw utils::exceptions::message_deserialization_failed(std::string("settings block (") + reason + ")",
                                                                std::to_string(size));
    }

    // Reads the block into `block`, which the caller owns, so that what a failed read built is
    // freed without allocating (json_teardown.hpp) where memory ran out.
    void parse(const void* data, json& block) const {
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
        block_events events(block, *this);
        if (!json::sax_parse(first, first + size, &events)) {
            refuse("not valid UTF-8 JSON");
        }
        if (events.repeated_member) {
            refuse("a member name repeats");
        }
        if (!block.is_object()) {
            refuse("not a JSON object");
        }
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

void block_events::enter() {
    if (depth >= max_block_depth) {
        static const std::string too_deep = "nested deeper than " + std::to_string(max_block_depth) + " levels";
        reader.refuse(too_deep.c_str());
    }
    ++depth;
}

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
    // Freed without allocating: this constructor may fail because memory ran out.
    libmemory::json_holder<json> parsed;
    json& block = parsed.value;
    reader.parse(data, block);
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
        if (secret.contains(key)) {
            reader.refuse("a key stands in both \"settings\" and \"secrets\"");
        }
        values.emplace(key, value.get<std::string>());
    }
    for (const auto& [key, value] : secret.items()) {
        secrets.emplace(key, secure_string(value.get_ref<const std::string&>()));
    }

    if (block.contains("channels")) {
        const json& list = block["channels"];
        if (!list.is_array()) {
            reader.refuse("\"channels\" must be an array");
        }
        std::set<int> ids;
        for (const auto& entry : list) {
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
