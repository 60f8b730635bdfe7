/*
 * Gives a test its own copy of a tree to change, leaving the source folder as it was. Reads and
 * writes both find their file through file_of(), and edit() joins the two.
 */
#include <reliability/tree_copy.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarvolin::monitoring_modules::reliability {

namespace fs = std::filesystem;

// Relies on dir_ being declared before root_, since its path is used here.
tree_copy::tree_copy(const fs::path& from) : root_(fs::path(dir_.path()) / "tree") {
    fs::copy(from, root_, fs::copy_options::recursive);
}

fs::path tree_copy::file_of(std::string_view resource) const {
    constexpr std::string_view root_path = "/redfish/v1";
    if (resource.substr(0, root_path.size()) != root_path) {
        throw std::invalid_argument("not a resource under /redfish/v1: " + std::string(resource));
    }
    auto below = resource.substr(root_path.size());
    // A leading slash would make the right side absolute, and operator/ would then drop root_.
    // "/redfish/v1/Systems/1/" becomes Systems/1/index.json below root_.
    while (!below.empty() && below.front() == '/') {
        below.remove_prefix(1);
    }
    while (!below.empty() && below.back() == '/') {
        below.remove_suffix(1);
    }
    return (below.empty() ? root_ : root_ / fs::path(below)) / "index.json";
}

nlohmann::json tree_copy::read(std::string_view resource) const {
    std::ifstream in(file_of(resource));
    if (!in) {
        throw std::runtime_error("no file for " + std::string(resource));
    }
    return nlohmann::json::parse(in);
}

void tree_copy::write(std::string_view resource, const nlohmann::json& document) const {
    const auto file = file_of(resource);
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the next read sees the whole
    // document.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << document.dump(1);
}

void tree_copy::edit(std::string_view resource, const std::function<void(nlohmann::json&)>& change) const {
    auto document = read(resource);
    // If the change throws, nothing has been written and the file keeps its content.
    change(document);
    write(resource, document);
}

}  // namespace tarvolin::monitoring_modules::reliability
