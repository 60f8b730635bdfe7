/*
 * Works out, from a tree of Redfish documents alone, what the meta-scan and the sensor are
 * expected to deliver. Both walks read resources through a fetcher, which notes each distinct
 * request and throws walk_error when a resource can't be used. The volumes() walk turns each
 * volume into an entry whose settings hold the paths and the UUID that sensor_scan() later starts
 * from. Each walk catches walk_error at its end, keeps the text as the expected error and drops
 * its entries or values, while the requests made so far stay. Other exceptions pass through to the
 * caller.
 */
#include "volume_oracle.hpp"

#include <cerrno>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>

#include <libparser/i18n_strings.hpp>
#include <libresthelper/i18n_strings.hpp>
#include <libstringutils/string_utils.hpp>
#include <redfish/i18n_strings.hpp>

namespace tarvolin::monitoring_modules::redfish::testing {

namespace {

using nlohmann::json;
using strings = std::vector<std::string>;

constexpr auto NOT_AVAILABLE = "n/a";
constexpr auto GROUP_KEY = "virtual_disk_metascan_section.virtual_disk_metascan_group.";
// The numbers also index HEALTH_DISPLAY and, with 2 added, give the key of the drive count in
// scan::values, so the three must change together.
const std::map<std::string, std::int64_t> HEALTH{{"Critical", 0}, {"Warning", 1}, {"OK", 2}, {"Offline", 3}};
const strings HEALTH_DISPLAY{"Critical", "Warning", "OK", "Offline / Absent"};

// The walk ends with the first error, as the meta-scan and the sensor do.
struct walk_error {
    std::string transport;
};

// The value at a dotted path of plain member names.
const json* member(const json& document, const std::string& path) {
    const json* value = &document;
    for (const auto& name : libstringutils::split_string(path, '.', ~0U)) {
        // The const operator[] of nlohmann must not be used with a missing key, so the check has
        // to come first. Since the path is split at dots, a name such as "@odata.id" can't be
        // reached here, and link_of looks it up directly.
        if (!value->is_object() || !value->contains(name)) {
            return nullptr;
        }
        value = &(*value)[name];
    }
    return value;
}

// get_value_string: nothing for a missing or empty value, the empty text for null.
std::optional<std::string> text_at(const json& document, const std::string& path) {
    const json* value = member(document, path);
    if (value == nullptr || (value->is_string() && value->get<std::string>().empty())) {
        return std::nullopt;
    }
    // Null counts as a value, so text_or gives "" and not its fallback: a null "RAIDType" shows as
    // empty text, a missing one as "n/a".
    if (value->is_null()) {
        return std::string{};
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    if (value->is_number_integer()) {
        return value->dump();
    }
    if (value->is_object() || value->is_array()) {
        return std::nullopt;  // only get_value_string_or meets these here, and falls back
    }
    // Floating-point numbers and booleans end up here. This is no walk_error, so it leaves the
    // walk instead of becoming an expected result.
    throw std::runtime_error("the oracle does not model the value " + value->dump());
}

std::string text_or(const json& document, const std::string& path, const std::string& fallback) {
    return text_at(document, path).value_or(fallback);
}

std::string link_of(const json& entry) {
    if (entry.is_object() && entry.contains("@odata.id") && entry.at("@odata.id").is_string() &&
        !entry.at("@odata.id").get<std::string>().empty()) {
        return entry.at("@odata.id").get<std::string>();
    }
    throw walk_error{libparser::i18n_strings::libparser_error_empty_result("@odata\\.id").transport_form};
}

// Returns a copy, and an empty array for a missing value or one of another type, so callers have
// just the empty case to handle.
json array_at(const json& document, const std::string& name) {
    const json* value = member(document, name);
    return value != nullptr && value->is_array() ? *value : json::array();
}

// "CapacityBytes" as get_value_int64 reads it, 0 where the read falls back: a missing value, one
// of another type, and a JSON integer beyond the signed range (to nlohmann here a uint64 above
// it or, beyond 64 bits, a double). Only a text that is no integer in range ends the walk.
std::int64_t capacity_of(const json& volume) {
    const json* value = member(volume, "CapacityBytes");
    if (value == nullptr || !(value->is_number_integer() || value->is_string())) {
        return 0;
    }
    // Must come before the signed case, because is_number_integer() is also true for unsigned
    // values. 9223372036854775807 is kept, while 9223372036854775808 gives 0 instead of wrapping
    // to a negative number.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? 0
                   : static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    const auto text = value->get<std::string>();
    // strtoll sets errno on overflow but doesn't reset it on success, so an old ERANGE would be
    // taken for a failure of this text.
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    // Fails for a text without leading digits, the empty one included, and for a number out of
    // range. Text after the digits is ignored: "12 GB" reads as 12.
    if (end == text.c_str() || errno == ERANGE) {
        throw walk_error{"#:libjsonparser.error.conversion["};
    }
    return number;
}

// Divides by 2^30 and keeps three decimals: 1610612736 gives "1.500 GB" and 0 gives "0.000 GB".
std::string capacity_text(std::int64_t capacity) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(3) << static_cast<double>(capacity) / 1073741824.0 << " GB";
    return text.str();
}

// The health of the first field that holds one; an unknown text stops the search.
std::int64_t health_of(const json& resource, const strings& fields) {
    // A missing or empty field passes the search on to the next one. A null field is read as "",
    // which HEALTH doesn't hold, so it ends the search with 3.
    for (const auto& field : fields) {
        if (const auto text = text_at(resource, field)) {
            const auto found = HEALTH.find(*text);
            return found == HEALTH.end() ? 3 : found->second;
        }
    }
    return 3;
}

bool accepted(const std::string& state) {
    for (const auto* known : {"Enabled", "StandbySpare", "InTest", "Starting", "Quiesced", "Updating", "Qualified"}) {
        if (state == known) {
            return true;
        }
    }
    return false;
}

// Records each distinct request once, in order, and reads what the tree holds for it.
class fetcher final {
public:
    explicit fetcher(const tree_oracle& tree) : tree(tree) {}

    json operator()(const std::string& link) {
        const auto key = tree_oracle::request_path(link);
        // The request is noted before the read, so one that fails still counts. A repeated link is
        // read again but not noted again.
        if (seen.insert(key).second) {
            requests.push_back(key);
        }
        auto document = tree.get(link);
        if (!document) {
            // A missing resource gives one of two errors, depending on a '#' in the link. Only the
            // not-found text is tolerated by sensor_scan() for a drive.
            if (link.find('#') != std::string::npos) {
                throw walk_error{i18n_strings::error_resource_invalid(link).transport_form};
            }
            throw walk_error{libresthelper::i18n_strings::libresthelper_error_not_found().transport_form};
        }
        // True for null, {} and [], so a document that exists but holds nothing ends the walk too.
        if (document->empty()) {
            throw walk_error{i18n_strings::error_resource_invalid(key).transport_form};
        }
        return *document;
    }

    strings requests;

private:
    // Held by reference, so a fetcher must not outlive the oracle whose tree it reads.
    const tree_oracle& tree;
    std::set<std::string> seen;
};

}  // namespace

volume_oracle::metascan volume_oracle::volumes() const {
    metascan result;
    fetcher fetch{tree};
    fetch.requests = {"/redfish", "/redfish/v1/"};
    result.progress = {33, 66};
    auto& lines = result.lines;

    // Serves both the systems and the service root, which is treated as one more system. A
    // walk_error thrown in here ends the whole walk, not just this system.
    const auto add_volumes_from = [&](const json& system, const std::string& system_path, const std::string& uuid) {
        const auto system_name = text_or(system, "Name", "");
        // The "n/a" is for this line only; system_name stays empty and goes into the label as it
        // is.
        lines.push_back("  - " + (system_name.empty() ? std::string{NOT_AVAILABLE} : system_name));
        const json* storage_link = member(system, "Storage");
        if (storage_link == nullptr || storage_link->empty()) {
            // Without the full stop this line means that there is no storage link; with it, below,
            // that the collection has no members.
            lines.push_back("    - No storage found");
            return;
        }
        const auto storage_members = array_at(fetch(link_of(*storage_link)), "Members");
        if (storage_members.empty()) {
            lines.push_back("    - No storage found.");
            return;
        }
        for (const auto& storage_member : storage_members) {
            const auto storage = fetch(link_of(storage_member));
            const auto storage_name = text_or(storage, "Name", "");
            // System "Server" with storage "RAID" gives "Server (RAID)", and without a storage
            // name just "Server". The label is also saved as the system_name setting.
            const auto label = storage_name.empty() ? system_name : system_name + " (" + storage_name + ")";
            lines.push_back("    - Using name " + label);
            const json* volumes_link = member(storage, "Volumes");
            const auto volume_members = volumes_link == nullptr || volumes_link->empty()
                                            ? json::array()
                                            : array_at(fetch(link_of(*volumes_link)), "Members");
            if (volume_members.empty()) {
                lines.push_back("    - No volumes found.");
                continue;
            }
            for (const auto& volume_member : volume_members) {
                const auto path = link_of(volume_member);
                const auto volume = fetch(path);
                const auto capacity = capacity_text(capacity_of(volume));
                const auto raid = text_or(volume, "RAIDType", NOT_AVAILABLE);
                // The "Id" is used for a missing or empty "Name", but a null "Name" stays empty.
                const auto name = text_or(volume, "Name", text_or(volume, "Id", NOT_AVAILABLE));
                // Counts the links as listed without reading the drives, so a dangling link counts
                // as well.
                const auto drives = std::to_string(array_at(volume, "Links.Drives").size());
                lines.push_back("    - " + name + ": " + capacity + " (" + raid + ", " + drives + " Drives)");
                const std::string group{GROUP_KEY};
                // sensor_scan() reads disk_path, system_path and system_uuid back under these same
                // keys.
                result.entries.push_back({"Virtual Disk: " + name,
                                          {{group + "disk_path", path},
                                           {group + "disk_name", name},
                                           {group + "capacity", capacity},
                                           {group + "raid_level", raid},
                                           {group + "physical_disk_count", drives},
                                           {group + "system_path", system_path},
                                           {group + "system_uuid", uuid},
                                           {group + "system_name", label}}});
            }
        }
    };

    try {
        // Read directly from the tree, because the entry points are already in the list and fetch
        // would add another request. A tree without a root throws from value(), which the handler
        // below doesn't catch.
        const auto root = tree.get("/redfish/v1").value();
        const json* systems_link = member(root, "Systems");
        if (systems_link == nullptr || systems_link->empty()) {
            throw walk_error{
                i18n_strings::error_service_not_found_in("Systems", "Redfish root service").transport_form};
        }
        const auto systems = array_at(fetch(link_of(*systems_link)), "Members");
        lines.push_back("Checking Systems:");
        if (systems.empty()) {
            lines.push_back("  - No systems found.");
            // Ends the walk here, so storage linked from the service root isn't looked at when
            // there are no systems.
            throw walk_error{i18n_strings::error_no_systems_found().transport_form};
        }
        const auto count = systems.size();
        // Splits the range from 66 to 100 into count + 1 steps, the last for the service root, and
        // cuts off fractions. Two systems give 66, 77 and 88.
        const auto progress = [count](std::size_t index) {
            return 66 + static_cast<int>(static_cast<double>(index) * 34.0 / static_cast<double>(count + 1));
        };
        for (std::size_t i = 0; i < count; ++i) {
            result.progress.push_back(progress(i));
            const auto path = link_of(systems[i]);
            const auto system = fetch(path);
            add_volumes_from(system, path, text_or(system, "UUID", ""));
        }
        lines.push_back("Checking Storage:");
        result.progress.push_back(progress(count));
        add_volumes_from(root, "/redfish/v1/", text_or(root, "UUID", ""));
    } catch (const walk_error& error) {
        result.error = error.transport;
        // One error voids all entries found before it, but the lines and progress values up to
        // that point remain expected.
        result.entries.clear();
    }
    result.requests = fetch.requests;
    return result;
}

volume_oracle::scan volume_oracle::sensor_scan(const std::map<std::string, std::string>& settings) const {
    const std::string group{GROUP_KEY};
    scan result;
    fetcher fetch{tree};
    try {
        // A setting that is missing throws std::out_of_range, which isn't caught here.
        const auto system = fetch(settings.at(group + "system_path"));
        const auto stored = settings.at(group + "system_uuid");
        const auto found = text_or(system, "UUID", "");
        // Compared before the volume is read, so a changed UUID leaves the system as the only
        // request. A missing UUID reads as "" on both sides and therefore matches.
        if (found != stored) {
            throw walk_error{i18n_strings::error_uuid_changed(stored, found).transport_form};
        }
        const auto volume = fetch(settings.at(group + "disk_path"));

        // All four states start at 0 so that a state without drives still gets a value.
        std::map<std::int64_t, std::int64_t> counts{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
        strings request_failures;
        std::vector<json> drives;
        for (const auto& entry : array_at(volume, "Links.Drives")) {
            try {
                drives.push_back(fetch(link_of(entry)));
            } catch (const walk_error& error) {
                // walk_error carries only text, so the kind of error is told by comparing it. A
                // drive that isn't found counts as state 3 and the scan goes on; other errors end
                // it.
                if (error.transport != libresthelper::i18n_strings::libresthelper_error_not_found().transport_form) {
                    throw;
                }
                request_failures.push_back(error.transport);
                ++counts[3];
            }
        }
        result.values[0] = health_of(volume, {"Status.HealthRollup", "Status.Health"});
        result.values[1] = capacity_of(volume);

        // Drives that weren't found come first in the message, whatever their place in the
        // volume's list.
        strings failures = request_failures;
        for (const auto& drive : drives) {
            std::int64_t health = 3;
            // A missing state counts as "Enabled". With a state that isn't accepted, the drive
            // stays at 3 and its own health isn't read.
            if (accepted(text_or(drive, "Status.State", "Enabled"))) {
                health = health_of(drive, {"Status.Health"});
            }
            if (health != 2) {
                const auto label = text_or(drive, "PhysicalLocation.PartLocation.ServiceLabel", "");
                failures.push_back(
                    i18n_strings::error_drive_failed(label.empty() ? text_or(drive, "Name", "Unknown") : label,
                                                     text_or(drive, "SerialNumber", NOT_AVAILABLE),
                                                     HEALTH_DISPLAY.at(static_cast<std::size_t>(health)))
                        .transport_form);
            }
            ++counts[health];
        }
        for (const auto& [health, count] : counts) {
            // Keys 0 and 1 are taken by the volume's health and capacity, so the counts go to 2 to
            // 5. One OK, one Warning and one drive not found give 0, 1, 1, 1.
            result.values[static_cast<int>(health) + 2] = count;
        }
        // Built from drive failures alone: a critical volume whose drives are all OK still has the
        // message "OK".
        result.message = failures.empty() ? "OK" : libstringutils::join_string(failures.begin(), failures.end(), " ");
    } catch (const walk_error& error) {
        result.error = error.transport;
        result.values.clear();
    }
    result.requests = fetch.requests;
    return result;
}

}  // namespace tarvolin::monitoring_modules::redfish::testing
