#pragma once

namespace tarvolin::monitoring_modules::fake_redfish {

// How a tree folder maps resource paths to files.
enum class tree_form {
    automatic,   // short form when the folder has an index.json, long form otherwise
    short_form,  // /redfish/v1 is index.json, /redfish/v1/A/B is A/B/index.json
    long_form,   // /redfish/v1 is redfish/v1.json, /redfish/v1/A/B is redfish/v1/A/B.json
};

}  // namespace tarvolin::monitoring_modules::fake_redfish
