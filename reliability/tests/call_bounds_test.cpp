// The bounds of one call (a check, a meta-scan, one scan of a sensor) through the nine exports:
// real trees stay far inside them, and hostile servers that would make one call hold the machine
// meet them and get the call's error result, in bounded memory and time.
#include <reliability/module_under_test.hpp>

#include <fake_redfish/request_target.hpp>
#include <fake_redfish/tree_resolver.hpp>
#include <libjsonparser/parser_factories.hpp>
#include <redfish/call_limits.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::reliability {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::vector<fs::path> real_trees() {
    std::vector<fs::path> trees{small_tree()};
    for (const auto* name : {"dmtf/public-bladed", "dmtf/public-cables", "dmtf/public-localstorage",
                             "dmtf/public-rackmount1", "dmtf/public-telemetry", "dmtf/public-tower", "hpe-cray/DL325",
                             "hpe-cray/XL675d_A100", "hpe-cray/Gigabyte"}) {
        const auto tree = fs::path(MODULE_MOCKUP_DIR) / name;
        if (fs::is_directory(tree)) {
            trees.push_back(tree);
        }
    }
    return trees;
}

std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t parsed_size_of(const std::string& body) {
    return libjsonparser::create_jsonpointer_parser(body)->parsed_size();
}

// What one call of a real tree cost.
struct call_cost {
    std::string call;
    std::size_t requests = 0;
    // The parsed sizes of the distinct resources it read: what its client kept.
    std::size_t kept_bytes = 0;
    std::size_t entries = 0;
};

// Runs every call on a tree: the check, each meta-scan, and two scans (the first builds the
// client) of a sensor for each entry of its meta-scan.
class tree_survey {
public:
    explicit tree_survey(const fs::path& tree)
        : name(tree.parent_path().filename().string() + "/" + tree.filename().string()),
          module(tree),
          resolver(tree, fake_redfish::tree_form::automatic) {}

    std::vector<call_cost> run() {
        std::vector<call_cost> costs;
        costs.push_back(cost_of("check", module.check(1)));
        int sensor_id = 10;
        for (const auto f : families) {
            const auto metascan = module.metascan(f);
            auto cost = cost_of(metascan_kind(f), metascan);
            const auto result = metascan.only("meta_scan_result");
            const auto entries = result ? result->at("entries") : json::array();
            cost.entries = entries.size();
            costs.push_back(cost);
            for (const auto& entry : entries) {
                auto block = module.block(sensor_kind(f));
                for (const auto& [key, value] : entry.at("settings").items()) {
                    block.set(key, value.get<std::string>());
                }
                EXPECT_EQ(module.create(++sensor_id, block).returned, 0);
                costs.push_back(cost_of(sensor_kind(f) + " first scan", module.scan(sensor_id)));
                costs.push_back(cost_of(sensor_kind(f) + " scan", module.scan(sensor_id)));
                EXPECT_EQ(module.destroy(sensor_id).returned, 0);
            }
        }
        return costs;
    }

    std::string name;

private:
    call_cost cost_of(std::string call, const call_record& record) {
        EXPECT_EQ(record.returned, 0) << call;
        call_cost cost{std::move(call)};
        std::set<std::string> kept;
        for (const auto& request : module.server().requests()) {
            ++cost.requests;
            const auto path = fake_redfish::normalise_path(request.path);
            if (request.status == 200 && kept.insert(path).second) {
                cost.kept_bytes += parsed_size_of(body_of(path));
            }
        }
        return cost;
    }

    std::string body_of(const std::string& path) const {
        if (path == "/redfish") {
            return R"({"v1":"/redfish/v1/"})";
        }
        const auto file = resolver.resolve(path);
        return file ? file_text(*file) : "{}";
    }

    module_under_test module;
    fake_redfish::tree_resolver resolver;
};

// Each limit stands at least 100 times above what the most demanding call of a real tree needs.
TEST(real_trees, every_call_stays_a_hundred_times_inside_each_bound) {
    call_cost busiest;
    call_cost largest;
    call_cost longest;
    for (const auto& tree : real_trees()) {
        tree_survey survey(tree);
        for (const auto& cost : survey.run()) {
            const auto named = [&](call_cost c) {
                c.call = survey.name + " " + c.call;
                return c;
            };
            if (cost.requests > busiest.requests) {
                busiest = named(cost);
            }
            if (cost.kept_bytes > largest.kept_bytes) {
                largest = named(cost);
            }
            if (cost.entries > longest.entries) {
                longest = named(cost);
            }
        }
    }
    std::printf("most requests: %zu (%s)\nmost kept: %zu bytes (%s)\nmost entries: %zu (%s)\n", busiest.requests,
                busiest.call.c_str(), largest.kept_bytes, largest.call.c_str(), longest.entries, longest.call.c_str());
    EXPECT_LE(100 * busiest.requests, redfish::MAX_CALL_REQUESTS);
    EXPECT_LE(100 * largest.kept_bytes, redfish::MAX_CALL_DOCUMENT_BYTES);
    EXPECT_LE(100 * longest.entries, redfish::MAX_METASCAN_ENTRIES);
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::reliability
