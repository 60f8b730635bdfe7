#pragma once

#include "jsonpath.hpp"

#include <nlohmann/json.hpp>

#include <span>
#include <system_error>

namespace tarvolin::monitoring_modules::libjsonparser {

// "eval" of one value: a number or a big integer unchanged, a boolean as the integer 1 or 0;
// anything else reports jsonpath_errc::invalid_type and gives null.
nlohmann::json eval_function(const nlohmann::json& value, std::error_code& ec);

// The functions the JSONPath parser adds to its expressions: "eval" with one argument.
template <class Json>
class custom_json_functions : public jsonpath::custom_functions<Json> {
public:
    custom_json_functions() {
        this->register_function("eval", 1, [](std::span<const Json> arguments, std::error_code& ec) {
            return eval_function(arguments[0], ec);
        });
    }
};

}  // namespace tarvolin::monitoring_modules::libjsonparser
