#pragma once

#include <string>

namespace tarvolin::monitoring_modules::fake_redfish {

// One request as it reached the server.
struct request_record {
    std::string method{};
    std::string target{};          // the request target as sent, less any fragment
    std::string path{};            // the target before any '?' or '#', as sent (not normalised)
    std::string query{};           // between '?' and '#', empty when absent
    bool credentials_sent{false};  // an Authorization header came, right or wrong
    int status{0};                 // status answered; 0 while pending or when the connection was closed unanswered
};

}  // namespace tarvolin::monitoring_modules::fake_redfish
