/*
 * Stands in for a real log in tests: each logged line is appended to a public vector, so a test
 * can compare texts alone or look at the severities too.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <liblog/log_interface.hpp>

namespace tarvolin::monitoring_modules::redfish::testing {

// Keeps every line with its severity.
class recording_log final : public liblog::log_interface {
public:
    struct line {
        liblog::severity level;
        std::string text;
    };

    void log(liblog::severity level, const std::string& text) override { lines.push_back({level, text}); }

    // Copies the texts in logging order and drops the severities.
    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const auto& l : lines) {
            result.push_back(l.text);
        }
        return result;
    }

    std::vector<line> lines;
};

}  // namespace tarvolin::monitoring_modules::redfish::testing
