/*
 * Builds requests and the list of their query variables. An empty variable name is refused at
 * construction, while an empty value is accepted.
 */
#include <libresthelper/exceptions.hpp>
#include <libresthelper/rest_request.hpp>

#include <algorithm>

namespace tarvolin::monitoring_modules::libresthelper {

rest_variables::rest_variables(std::vector<std::pair<url_encoded_string, url_encoded_string>> variables)
    : std::vector<std::pair<url_encoded_string, url_encoded_string>>(std::move(variables)) {
    // Looks at the base vector, because the parameter has already been moved from by now.
    if (std::any_of(begin(), end(), [](const auto& variable) { return variable.first.text.empty(); })) {
        throw exceptions::variable_name_empty();
    }
}

rest_request::rest_request(const request_method& method, url_encoded_string path, std::string body)
    : method(method), path(std::move(path)), body(std::move(body)) {}

rest_request rest_request::get(url_encoded_string path) {
    return rest_request(request_method::get, std::move(path), "");
}

}  // namespace tarvolin::monitoring_modules::libresthelper
