#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <fake_redfish/tree_form.hpp>

namespace tarvolin::monitoring_modules::fake_redfish {

// Maps request paths to the files of a tree folder. A request path is data: it is split into
// percent-decoded segments, and no segment may be empty, ".", ".." or hold a "/" or NUL; the file
// found must lie inside the folder once every symbolic link is resolved.
class tree_resolver final {
public:
    // Raises exceptions::server_error when the folder does not exist.
    tree_resolver(const std::filesystem::path& root, tree_form form);

    tree_form form() const noexcept { return form_; }

    // The file for a normalised path (see normalise_path), or nothing when the tree has none.
    std::optional<std::filesystem::path> resolve(std::string_view path) const;

private:
    std::filesystem::path root_;  // canonical
    tree_form form_;
};

}  // namespace tarvolin::monitoring_modules::fake_redfish
