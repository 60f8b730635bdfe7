/*
 * Builds the same JSON text on each call, one object whose PowerSupplies array is filled in a
 * loop, as input for the benchmarks.
 */
#pragma once

#include <string>

namespace tarvolin::monitoring_modules::libjsonparser::bench {

// A Power-like resource of about 100 KB.
inline std::string power_resource_text() {
    std::string text = R"({"@odata.id": "/redfish/v1/Chassis/1/Power", "Id": "Power", "PowerSupplies": [)";
    // The query PowerSupplies.75 in the sub-document benchmark needs more than 75 entries here.
    for (int i = 0; i < 190; ++i) {
        const std::string n = std::to_string(i);
        text += (i == 0 ? "" : ",");
        // Line breaks inside the raw literals become whitespace in the JSON, so its compact form
        // is shorter.
        text += R"({"@odata.id": "/redfish/v1/Chassis/1/Power#/PowerSupplies/)" + n +
                R"(", "MemberId": ")" + n + R"(", "Name": "Power Supply )" + n +
                R"(", "Manufacturer": "Maker", "Model": "PSU-1100-AC", "SerialNumber": "SN)" + n +
                R"(", "PartNumber": "PN-)" + n +
                R"(", "FirmwareVersion": "1.2.3", "PowerCapacityWatts": 1100, "PowerInputWatts": 342.5,
                "PowerOutputWatts": 320, "LineInputVoltage": 230, "EfficiencyPercent": 94.5,
                "Status": {"State": "Enabled", "Health": "OK"},
                "InputRanges": [{"InputType": "AC", "MinimumVoltage": 100, "MaximumVoltage": 240}],
                "Oem": {"Vendor": {"Flags": [true, false, null], "Note": "text of a note"}}})";
    }
    // The brace must stay the last character: text_of inserts its "Peak" member at size() - 1,
    // just before it.
    return text + "]}";
}

}  // namespace tarvolin::monitoring_modules::libjsonparser::bench
