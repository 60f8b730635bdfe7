#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/tree_oracle.hpp"

namespace tarvolin::monitoring_modules::redfish::testing {

// What the virtual disk meta-scan and sensor must report for a tree in the short form, worked out
// from the tree's files alone.
class volume_oracle final {
public:
    explicit volume_oracle(tree_oracle tree) : tree(std::move(tree)) {}

    struct entry {
        std::string display;
        std::map<std::string, std::string> settings;
    };

    struct metascan {
        std::vector<entry> entries;
        // The start of the transport form of the error that ends the walk, if one does.
        std::optional<std::string> error;
        // The GET requests in order: the entry points, then every distinct resource.
        std::vector<std::string> requests;
        // The severity-6 lines: the tree of systems, storage resources and volumes.
        std::vector<std::string> lines;
        std::vector<int> progress;
    };

    // The walk of the meta-scan: the systems in order, then the service root.
    metascan volumes() const;

    struct scan {
        std::map<int, std::int64_t> values;
        // The joined failure texts, or "OK".
        std::string message;
        // The resources a scan reads after the entry points, in order.
        std::vector<std::string> requests;
        std::optional<std::string> error;
    };

    // One scan of a sensor made from the settings of an entry.
    scan sensor_scan(const std::map<std::string, std::string>& settings) const;

private:
    tree_oracle tree;
};

}  // namespace tarvolin::monitoring_modules::redfish::testing
