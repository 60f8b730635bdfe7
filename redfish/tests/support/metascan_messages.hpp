#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarvolin::monitoring_modules::redfish::testing {

// One progress message of a meta-scan: its value and the transport form of its text.
struct metascan_progress {
    int value;
    std::string text;
    bool operator==(const metascan_progress&) const = default;
};

inline void PrintTo(const metascan_progress& p, std::ostream* os) {
    *os << p.value << " " << p.text;
}

// The progress of the messages, each expected to carry the meta-scan's ids.
inline std::vector<metascan_progress> progress_of(const std::vector<nlohmann::json>& progress_messages, int sensor_id,
                                                  unsigned request_id) {
    std::vector<metascan_progress> sent;
    for (const auto& message : progress_messages) {
        EXPECT_EQ(message.at("sensor_id"), sensor_id);
        EXPECT_EQ(message.at("request_id"), request_id);
        sent.push_back({message.at("progress").get<int>(), message.at("text").get<std::string>()});
    }
    return sent;
}

// The display texts of a meta-scan result's entries, each expected to travel untranslated.
inline std::vector<std::string> entry_displays(const nlohmann::json& result) {
    std::vector<std::string> texts;
    for (const auto& entry : result.at("entries")) {
        EXPECT_EQ(entry.at("display").at("transport"), entry.at("display").at("text"));
        texts.push_back(entry.at("display").at("text"));
    }
    return texts;
}

}  // namespace tarvolin::monitoring_modules::redfish::testing
