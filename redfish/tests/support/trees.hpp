#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarvolin::monitoring_modules::redfish::testing {

// Our own tree in the short form, in the source tree.
std::filesystem::path small_tree();

// A shared mockup's folder, e.g. "dmtf/public-tower"; it may be absent.
std::filesystem::path mockup(const std::string& name);

// Every shared mockup, by name.
const std::vector<std::string>& mockup_names();

// The test name of a mockup parameter: letters in lower case, digits, and "_" for every other character.
std::string mockup_test_name(const ::testing::TestParamInfo<std::string>& info);

// Copies a tree to `to`, which must not exist yet, and returns `to`.
std::filesystem::path copy_tree(const std::filesystem::path& tree, const std::filesystem::path& to);

// Changes one resource of a tree in the short form ("" is the service root).
void edit_resource(const std::filesystem::path& tree, const std::string& resource,
                   const std::function<void(nlohmann::json&)>& change);

}  // namespace tarvolin::monitoring_modules::redfish::testing
