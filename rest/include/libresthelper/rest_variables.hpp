#pragma once

#include <libresthelper/url_encoded_string.hpp>

#include <utility>
#include <vector>

namespace tarvolin::monitoring_modules::libresthelper {

// Query parameters in the order they are sent; names may repeat but are never empty.
class rest_variables : public std::vector<std::pair<url_encoded_string, url_encoded_string>> {
public:
    // Throws variable_name_empty when any name has an empty text.
    explicit rest_variables(std::vector<std::pair<url_encoded_string, url_encoded_string>> variables = {});
};

}  // namespace tarvolin::monitoring_modules::libresthelper
