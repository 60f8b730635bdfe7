/*
 * Cuts a request target into path and query, and trims one trailing slash from a path.
 */
#include <fake_redfish/request_target.hpp>

namespace tarvolin::monitoring_modules::fake_redfish {

request_target split_request_target(std::string_view target) {
    // The fragment goes first, so a '?' behind it is no query: "/a#b?c" gives path "/a" and no
    // query.
    const auto fragment = target.find('#');
    if (fragment != std::string_view::npos) {
        target = target.substr(0, fragment);
    }
    const auto query = target.find('?');
    if (query == std::string_view::npos) {
        return {std::string(target), {}};
    }
    return {std::string(target.substr(0, query)), std::string(target.substr(query + 1))};
}

std::string normalise_path(std::string_view path) {
    // The size check keeps "/" itself.
    if (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return std::string(path);
}

}  // namespace tarvolin::monitoring_modules::fake_redfish
