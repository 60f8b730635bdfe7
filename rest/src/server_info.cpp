#include <libresthelper/exceptions.hpp>
#include <libresthelper/server_info.hpp>

namespace tarvolin::monitoring_modules::libresthelper {

// Goes through the parser as text, so an IPv6 host must come in brackets.
server_info::server_info(const std::string& schema, const std::string& host, std::optional<std::uint16_t> port)
    : server_info(schema + "://" + host + (port ? ":" + std::to_string(*port) : std::string())) {}

server_info::server_info(std::string url) : server_info(url_parser(std::move(url), false)) {}

server_info::server_info(url_parser parsed) : url(std::move(parsed)) {
    if (!url.path.text.empty() || !url.query.text.empty() || !url.fragment.text.empty()) {
        throw exceptions::full_url_not_allowed(url.get_url(parts_without_user_info).get_url_encoded());
    }
    text = url.get_server_info().get_url_encoded();
}

std::string server_info::get_without_user_info() const {
    return url.get_url(url_part::schema).get_url_encoded();
}

}  // namespace tarvolin::monitoring_modules::libresthelper
