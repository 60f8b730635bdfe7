/*
 * Locates the trees the tests run on and prepares private copies: a test copies a tree, then edits
 * single resources in the copy, so the shared files stay as they are.
 */
#include "trees.hpp"

#include <cctype>
#include <fstream>

namespace tarvolin::monitoring_modules::redfish::testing {

namespace fs = std::filesystem;

fs::path small_tree() {
    return fs::path(MODULE_SOURCE_DIR) / "testing/trees/small";
}

fs::path mockup(const std::string& name) {
    return fs::path(MODULE_MOCKUP_DIR) / name;
}

const std::vector<std::string>& mockup_names() {
    static const std::vector<std::string> names{
        "dmtf/public-localstorage", "dmtf/public-tower",  "dmtf/public-telemetry",
        "dmtf/public-bladed",       "dmtf/public-rackmount1", "dmtf/public-cables",
        "hpe-cray/DL325",           "hpe-cray/XL675d_A100",   "hpe-cray/Gigabyte"};
    return names;
}

std::string mockup_test_name(const ::testing::TestParamInfo<std::string>& info) {
    auto name = info.param;
    for (auto& c : name) {
        // std::isalnum is undefined for negative values, which a plain char can hold.
        // "hpe-cray/XL675d_A100" becomes "hpe_cray_xl675d_a100".
        const auto byte = static_cast<unsigned char>(c);
        c = std::isalnum(byte) ? static_cast<char>(std::tolower(byte)) : '_';
    }
    return name;
}

fs::path copy_tree(const fs::path& tree, const fs::path& to) {
    fs::copy(tree, to, fs::copy_options::recursive);
    return to;
}

void edit_resource(const fs::path& tree, const std::string& resource,
                   const std::function<void(nlohmann::json&)>& change) {
    const auto file = tree / resource / "index.json";
    // The temporary input stream is closed at the end of this statement, before the same file is
    // opened for writing and truncated. An empty resource name gives the tree's own index.json.
    auto document = nlohmann::json::parse(std::ifstream(file));
    change(document);
    std::ofstream(file) << document.dump(2);
}

}  // namespace tarvolin::monitoring_modules::redfish::testing
