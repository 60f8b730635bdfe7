#pragma once

#include <test_peers/temp_dir.hpp>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string_view>

namespace tarvolin::monitoring_modules::reliability {

// A copy of a tree folder in the short form, in a temporary folder, whose resources a test edits.
// A resource is named by its path: "/redfish/v1" or "/redfish/v1/Systems/1".
class tree_copy final {
public:
    explicit tree_copy(const std::filesystem::path& from);

    const std::filesystem::path& path() const noexcept { return root_; }
    std::filesystem::path file_of(std::string_view resource) const;

    nlohmann::json read(std::string_view resource) const;
    // Writes the document, creating the folders of a new resource.
    void write(std::string_view resource, const nlohmann::json& document) const;
    void edit(std::string_view resource, const std::function<void(nlohmann::json&)>& change) const;

private:
    test_peers::temp_dir dir_;
    std::filesystem::path root_;
};

}  // namespace tarvolin::monitoring_modules::reliability
