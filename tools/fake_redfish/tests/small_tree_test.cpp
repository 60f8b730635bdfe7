/*
 * Checks the small tree that other tests rely on, both as files and as served by the server. The
 * first test walks the files, compares each one's stated path with its place in the folders,
 * gathers the links and then requests each of them. The second asks for single members by JSON
 * pointer and compares their values. A change to the tree that breaks a link or a listed value
 * shows up here, with the link or member named in the failure trace.
 */
#include "test_support.hpp"

#include <fake_redfish/fake_redfish_server.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

namespace tarvolin::monitoring_modules::fake_redfish {
namespace {

namespace fs = std::filesystem;
using namespace test_support;
using nlohmann::json;

// Goes through objects and arrays at any depth and adds each string named "@odata.id", the
// document's own path included. The set drops duplicates, so a resource linked from many places is
// requested once. Plain values end the recursion.
void collect_links(const json& value, std::set<std::string>& links) {
    if (value.is_object()) {
        for (const auto& [name, member] : value.items()) {
            if (name == "@odata.id" && member.is_string()) {
                links.insert(member.get<std::string>());
            } else {
                collect_links(member, links);
            }
        }
    } else if (value.is_array()) {
        for (const auto& member : value) {
            collect_links(member, links);
        }
    }
}

// Our own tree must hold together: every file is JSON naming its own path, and every link leads
// to a resource of the tree (a fragment to a member of it that names the link).
TEST(small_tree, every_link_resolves) {
    std::set<std::string> links;
    for (const auto& entry : fs::recursive_directory_iterator(small_tree())) {
        if (!entry.is_regular_file()) {
            // The walk also yields the folders themselves, which hold no document.
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        ASSERT_EQ(entry.path().filename(), "index.json");
        std::ifstream in(entry.path());
        const auto document = json::parse(in);
        // The folder below the root gives the path: Chassis/1/Power becomes
        // /redfish/v1/Chassis/1/Power. For the root itself relative returns ".", and its document
        // must name /redfish/v1/ with a trailing slash. generic_string keeps forward slashes on
        // every platform.
        auto relative = fs::relative(entry.path().parent_path(), small_tree()).generic_string();
        const auto own_path = relative == "." ? std::string("/redfish/v1/") : "/redfish/v1/" + relative;
        EXPECT_EQ(document.at("@odata.id"), own_path);
        collect_links(document, links);
    }

    fake_redfish_server server(options_for(small_tree()));
    const auto client = client_for(server);
    // One connection serves the whole series of requests.
    client->set_keep_alive(true);
    for (const auto& link : links) {
        SCOPED_TRACE(link);
        // /redfish/v1/Chassis/1/Power#/PowerSupplies/1 is split into the path to request and the
        // pointer /PowerSupplies/1. Without a '#', find returns npos and substr keeps the whole
        // link.
        const auto hash = link.find('#');
        const auto result = client->Get(link.substr(0, hash));
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
        // For a link to a whole resource, the status 200 is all there is to check.
        if (hash == std::string::npos) {
            continue;
        }
        const auto document = json::parse(result->body);
        const json::json_pointer pointer(link.substr(hash + 1));
        // Must come before the lookup, since at throws on a member that is missing.
        ASSERT_TRUE(document.contains(pointer));
        // The member has to carry the very link that led to it, fragment included, so an entry
        // moved within its array is noticed.
        EXPECT_EQ(document.at(pointer).at("@odata.id"), link);
    }
}

// The members that the sensors, meta-scans and the check read are all there.
TEST(small_tree, offers_what_the_module_reads) {
    struct member_case {
        const char* resource;
        const char* pointer;
        json expected;  // null: present with any value
    };
    // Numbers in a pointer are array positions from 0, not ids: /Links/Drives/2 of volume 2 is its
    // third link and leads to drive 4. Values are compared with their type, so the MemberId "0" is
    // a string and would not equal the number 0. The capacity is far above what 32 bits can hold,
    // so it also checks that large numbers come through whole.
    const std::vector<member_case> cases{
        {"/redfish/v1", "/Systems/@odata.id", "/redfish/v1/Systems"},
        {"/redfish/v1", "/Chassis/@odata.id", "/redfish/v1/Chassis"},
        {"/redfish/v1", "/UUID", nullptr},
        {"/redfish/v1/Systems", "/Members/0/@odata.id", "/redfish/v1/Systems/1"},
        {"/redfish/v1/Systems/1", "/UUID", nullptr},
        {"/redfish/v1/Systems/1", "/PowerState", "On"},
        {"/redfish/v1/Systems/1", "/Status/HealthRollup", "Critical"},
        {"/redfish/v1/Systems/1", "/ProcessorSummary/Status/HealthRollup", "OK"},
        {"/redfish/v1/Systems/1", "/MemorySummary/Status/HealthRollup", "OK"},
        {"/redfish/v1/Systems/1", "/Links/Chassis/0/@odata.id", "/redfish/v1/Chassis/1"},
        {"/redfish/v1/Systems/1", "/Links/CooledBy/1/@odata.id", "/redfish/v1/Chassis/1/Thermal#/Fans/1"},
        {"/redfish/v1/Systems/1", "/Links/PoweredBy/1/@odata.id", "/redfish/v1/Chassis/1/Power#/PowerSupplies/1"},
        {"/redfish/v1/Systems/1", "/Processors/@odata.id", "/redfish/v1/Systems/1/Processors"},
        {"/redfish/v1/Systems/1", "/Memory/@odata.id", "/redfish/v1/Systems/1/Memory"},
        {"/redfish/v1/Systems/1/Storage/1", "/Drives/4/@odata.id", "/redfish/v1/Systems/1/Storage/1/Drives/4"},
        {"/redfish/v1/Systems/1/Storage/1/Volumes/1", "/CapacityBytes", 960197124096},
        {"/redfish/v1/Systems/1/Storage/1/Volumes/2", "/RAIDType", "RAID5"},
        {"/redfish/v1/Systems/1/Storage/1/Volumes/2", "/Links/Drives/2/@odata.id",
         "/redfish/v1/Systems/1/Storage/1/Drives/4"},
        {"/redfish/v1/Systems/1/Storage/1/Drives/3", "/Status/Health", "Warning"},
        {"/redfish/v1/Systems/1/Storage/1/Drives/3", "/PhysicalLocation/PartLocation/ServiceLabel", "Bay 3"},
        {"/redfish/v1/Chassis/1", "/Power/@odata.id", "/redfish/v1/Chassis/1/Power"},
        {"/redfish/v1/Chassis/1", "/Thermal/@odata.id", "/redfish/v1/Chassis/1/Thermal"},
        {"/redfish/v1/Chassis/1", "/Links/PCIeDevices/2/@odata.id", "/redfish/v1/Chassis/1/PCIeDevices/Slot3"},
        {"/redfish/v1/Chassis/1/PCIeDevices/Slot3", "/Status/State", "Disabled"},
        {"/redfish/v1/Chassis/1/Thermal", "/Status/HealthRollup", "Critical"},
        {"/redfish/v1/Chassis/1/Thermal", "/Fans/1/Status/Health", "Critical"},
        {"/redfish/v1/Chassis/1/Power", "/PowerSupplies/0/MemberId", "0"},
        {"/redfish/v1/Chassis/1/Power", "/PowerSupplies/0/PowerCapacityWatts", 800},
        {"/redfish/v1/Chassis/1/Power", "/PowerSupplies/0/LastPowerOutputWatts", 212},
        {"/redfish/v1/Chassis/1/Power", "/PowerSupplies/0/PowerInputWatts", 231},
        {"/redfish/v1/Chassis/1/Power", "/PowerSupplies/0/LineInputVoltage", 230},
        {"/redfish/v1/Chassis/1/Power", "/PowerSupplies/0/EfficiencyPercent", 92},
        {"/redfish/v1/Chassis/1/Power", "/PowerSupplies/1/PowerOutputWatts", 198},
        {"/redfish/v1/Chassis/1/Power", "/PowerSupplies/1/Status/State", "Enabled"},
    };

    fake_redfish_server server(options_for(small_tree()));
    const auto client = client_for(server);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.resource) + c.pointer);
        // The resource is requested again for each case, so a failure in one case says nothing
        // about the next.
        const auto result = client->Get(c.resource);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
        const auto document = json::parse(result->body);
        const json::json_pointer pointer(c.pointer);
        ASSERT_TRUE(document.contains(pointer));
        // For an identifier such as UUID it is enough that the member exists; its value may change
        // without touching this test.
        if (!c.expected.is_null()) {
            EXPECT_EQ(document.at(pointer), c.expected);
        }
    }
}

}  // namespace
}  // namespace tarvolin::monitoring_modules::fake_redfish
