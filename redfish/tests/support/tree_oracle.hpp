#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvolin::monitoring_modules::redfish::testing {

// What a tree of files in the short form holds, read straight from the files: the answers the
// module's results are compared with.
class tree_oracle final {
public:
    explicit tree_oracle(std::filesystem::path root);

    // The resource a link names (query dropped, a trailing "/" ignored, a "#/a/0" fragment
    // resolved), or nothing when the tree has no such resource or member.
    std::optional<nlohmann::json> get(const std::string& link) const;

    // The resource client's cache key of a link: the link before any "?" or "#".
    static std::string request_path(const std::string& link);

    struct metascan_entry {
        std::string display;
        std::map<std::string, std::string> settings;
        nlohmann::json supply;
    };

    struct metascan {
        std::vector<metascan_entry> entries;
        // The transport form of the error that ends the walk, if one does.
        std::optional<std::string> error;
        // The GET requests in order: the entry points, then every distinct resource.
        std::vector<std::string> requests;
    };

    // The power supply meta-scan's walk: chassis in order, their Power resources, the enabled
    // supplies; it stops at the first supply or link it cannot read.
    metascan power_supplies() const;

    // The Systems collection's member count; nothing when the root links no Systems.
    std::optional<std::size_t> system_count() const;

    // The links of the Systems collection's members, in order.
    std::vector<std::string> system_links() const;

    // The channel values of the power supply sensor for a supply: 0 health, 1 efficiency,
    // 2 input voltage, 3 input watts, 4 output watts, 5 output load.
    static std::map<int, std::int64_t> power_supply_values(const nlohmann::json& supply);

private:
    std::filesystem::path root;
};

}  // namespace tarvolin::monitoring_modules::redfish::testing
