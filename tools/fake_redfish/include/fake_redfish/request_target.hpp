#pragma once

#include <string>
#include <string_view>

namespace tarvolin::monitoring_modules::fake_redfish {

struct request_target {
    std::string path;   // before the first '?' or '#'
    std::string query;  // between '?' and '#'
};

request_target split_request_target(std::string_view target);

// A trailing "/" counts as absent ("/redfish/v1/" is "/redfish/v1"); "/" stays itself.
std::string normalise_path(std::string_view path);

}  // namespace tarvolin::monitoring_modules::fake_redfish
