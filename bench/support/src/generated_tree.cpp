/*
 * Builds a Redfish tree in a temporary folder from a small sample tree, with as many drives and
 * volumes as asked for. The constructor makes the folder, and fill() copies the sample into it,
 * takes one drive and one volume as templates, and writes numbered copies in their place. The
 * storage resource and the volume collection are then rewritten to list exactly the new members.
 * The folder belongs to the object and goes away with it.
 */
#include <bench_support/generated_tree.hpp>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tarvolin::monitoring_modules::bench_support {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr auto STORAGE = "/redfish/v1/Systems/1/Storage/1";

json read_json(const fs::path& file) {
    std::ifstream in(file);
    return json::parse(in);
}

void write_json(const fs::path& file, const json& value) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file);
    out << value.dump(4) << '\n';
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

json link_to(const std::string& path) {
    return json{{"@odata.id", path}};
}

std::string drive_path(std::size_t n) {
    return std::string{STORAGE} + "/Drives/" + std::to_string(n);
}

std::string volume_path(std::size_t n) {
    return std::string{STORAGE} + "/Volumes/" + std::to_string(n);
}

// mkdtemp replaces the six X characters in place and creates the folder, so the pattern must be a
// writable string and afterwards holds the finished path.
fs::path fresh_temp_folder() {
    std::string pattern = (fs::temp_directory_path() / "bench-tree-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    return pattern;
}

}  // namespace

generated_tree::generated_tree(const fs::path& small_tree, std::size_t count) : root(fresh_temp_folder()) {
    try {
        fill(small_tree, count);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so a half-filled
        // folder is removed here. The error_code overload keeps a failed removal from replacing
        // the first exception.
        std::error_code ignored;
        fs::remove_all(root, ignored);
        throw;
    }
}

void generated_tree::fill(const fs::path& small_tree, std::size_t count) {
    if (count == 0) {
        throw std::invalid_argument("a generated tree holds at least one drive");
    }
    fs::copy(small_tree, root, fs::copy_options::recursive);
    const auto storage_folder = root / "Systems/1/Storage/1";
    const auto drive_template = read_json(storage_folder / "Drives/0/index.json");
    const auto volume_template = read_json(storage_folder / "Volumes/1/index.json");
    auto volume_collection = read_json(storage_folder / "Volumes/index.json");
    // The templates and the collection must be in memory before this point, as their files go away
    // here. Removing both folders also keeps sample members beyond count from staying behind.
    fs::remove_all(storage_folder / "Drives");
    fs::remove_all(storage_folder / "Volumes");

    auto storage = read_json(storage_folder / "index.json");
    storage["Drives"] = json::array();
    for (std::size_t n = 0; n < count; ++n) {
        const auto id = std::to_string(n);
        auto drive = drive_template;
        drive["@odata.id"] = drive_path(n);
        drive["Id"] = id;
        drive["Name"] = "Drive " + id;
        // Adding to 1000000 keeps the number at seven digits for n below 9000000: drive 12 gets
        // EXD1000012.
        drive["SerialNumber"] = "EXD" + std::to_string(1000000 + n);
        drive["PhysicalLocation"]["PartLocation"]["ServiceLabel"] = "Bay " + id;
        drive["PhysicalLocation"]["PartLocation"]["LocationOrdinalValue"] = n;
        drive.erase("Links");
        write_json(storage_folder / "Drives" / id / "index.json", drive);
        storage["Drives"].push_back(link_to(drive_path(n)));
    }
    storage["Drives@odata.count"] = count;
    write_json(storage_folder / "index.json", storage);

    volume_collection["Members"] = json::array();
    for (std::size_t n = 0; n < count; ++n) {
        const auto id = std::to_string(n);
        auto volume = volume_template;
        volume["@odata.id"] = volume_path(n);
        volume["Id"] = id;
        volume["Name"] = "Volume " + id;
        // Volumes link to drive 0, and to drive 1 when there is one, so the links per volume stay
        // at two however large count is.
        volume["Links"]["Drives"] = json::array({link_to(drive_path(0))});
        if (count > 1) {
            volume["Links"]["Drives"].push_back(link_to(drive_path(1)));
        }
        write_json(storage_folder / "Volumes" / id / "index.json", volume);
        volume_collection["Members"].push_back(link_to(volume_path(n)));
    }
    volume_collection["Members@odata.count"] = count;
    write_json(storage_folder / "Volumes/index.json", volume_collection);
}

generated_tree::~generated_tree() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace tarvolin::monitoring_modules::bench_support
