/*
 * Reduces a value to a number, reporting failure through ec, not by throwing.
 */
#include <libjsonparser/custom_json_functions.hpp>
#include <libjsonparser/json_value.hpp>

namespace tarvolin::monitoring_modules::libjsonparser {

nlohmann::json eval_function(const nlohmann::json& value, std::error_code& ec) {
    // Discarded means Nothing: returned without an error, it makes the call's result empty.
    if (value.is_number() || is_big_number(value) || value.is_discarded()) {
        return value;
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    ec = jsonpath::jsonpath_errc::invalid_type;
    return nullptr;
}

}  // namespace tarvolin::monitoring_modules::libjsonparser
