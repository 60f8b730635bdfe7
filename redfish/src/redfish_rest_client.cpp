#include <redfish/redfish_rest_client.hpp>

#include "masked_parse_error.hpp"
#include "resource_fields.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include <nlohmann/json.hpp>

#include <libjsonparser/exceptions.hpp>
#include <libjsonparser/json_response.hpp>
#include <libjsonparser/parser_factories.hpp>
#include <libparser/exceptions.hpp>
#include <libresthelper/basic_authentication_provider.hpp>
#include <libresthelper/default_headers.hpp>
#include <libresthelper/exceptions.hpp>
#include <libresthelper/rest_request.hpp>
#include <libresthelper/url_parser.hpp>
#include <libstringutils/string_utils.hpp>
#include <redfish/exceptions.hpp>

namespace tarvolin::monitoring_modules::redfish {

namespace {

// Paths are normalised by parsing them behind a fixed scheme and host that never leave the client.
constexpr auto NORMALISATION_PREFIX = "http://redfish-client.invalid";

std::string query_of_fragment(const libresthelper::url_encoded_string& fragment) {
    auto query = fragment.get_url_encoded();
    for (auto& c : query) {
        if (c == '/') {
            c = '.';
        }
    }
    if (!query.empty() && query.front() == '.') {
        query.erase(0, 1);
    }
    return query;
}

std::string last_path_piece(const std::string& link) {
    const auto pieces = libstringutils::split_string(link, '/', std::numeric_limits<unsigned>::max());
    return pieces.empty() ? std::string{} : pieces.back();
}

// The stand-in for a drive whose own resource could not be read: only its service label, taken
// from its link. The label is the server's text, so it is written as a JSON string by the JSON
// library; the rest is fixed text, which builds no container that would have to die.
std::shared_ptr<libparser::parser_interface> substitute_drive(const std::string& link) {
    const auto label =
        nlohmann::json(last_path_piece(link)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return libjsonparser::create_jsonpointer_parser(R"({"PhysicalLocation":{"PartLocation":{"ServiceLabel":)" + label +
                                                    "}}}");
}

void append_if_present(redfish_rest_client::documents& list, redfish_rest_client::document entry) {
    if (entry) {
        list.push_back(std::move(entry));
    }
}

}  // namespace

redfish_rest_client::redfish_rest_client(std::shared_ptr<libresthelper::rest_interface> rest_transport,
                                         std::shared_ptr<liblog::log_interface> logger, call_limits bounds)
    : rest{std::move(rest_transport)},
      log{std::move(logger)},
      base_path{"", true},
      secrets{libresthelper::secret_mask_of(rest->rest_settings)},
      limits{bounds} {
    const auto entry_point = get_resource_entry(libresthelper::url_encoded_string{"/redfish", true});
    base_path = libresthelper::url_encoded_string{entry_point->get_value_string("v1"), true};
    service_root = get_resource_entry(base_path);
}

redfish_rest_client::document redfish_rest_client::get_resource_entry(const libresthelper::url_encoded_string& path) {
    auto wire = path.get_url_encoded();
    if (wire.empty() || wire.front() != '/') {
        wire = (base_path + path).get_url_encoded();
    }

    // A plain absolute path is its own key: the URL parser would give it back unchanged, with no
    // query or fragment to take off and nothing to refuse. Links are nearly always such paths.
    if (!wire.empty() && wire.front() == '/' && wire.find_first_of("?#\\") == std::string::npos) {
        return cached_object(libresthelper::url_encoded_string{std::move(wire), true}, "");
    }
    const libresthelper::url_parser url{NORMALISATION_PREFIX + wire, false};
    return cached_object(url.get_full_path(false, false), query_of_fragment(url.fragment));
}

redfish_rest_client::document redfish_rest_client::cached_object(const libresthelper::url_encoded_string& key,
                                                                  const std::string& query) {
    auto cached = cache.find(key);
    if (cached == cache.end()) {
        auto fetched = request_resource_entry(key);
        if (!fetched) {
            throw exceptions::resource_invalid(key.get_url_encoded());
        }
        const auto size = fetched->parsed_size();
        check_room_for(size);
        cached = cache.emplace(key, std::shared_ptr<libparser::parser_interface>{std::move(fetched)}).first;
        cache_bytes += size;
    }
    return cached->second->get_object(query);
}

redfish_rest_client::document redfish_rest_client::get_resource_entry(const std::string& path) {
    return get_resource_entry(libresthelper::url_encoded_string{path, true});
}

std::unique_ptr<libparser::parser_interface> redfish_rest_client::request_resource_entry(
    const libresthelper::url_encoded_string& path) {
    if (requests >= limits.requests) {
        throw exceptions::request_limit_exceeded(std::to_string(limits.requests));
    }
    ++requests;
    {
        // A path from a settings block or a link is quoted up to the size a body may have.
        std::string line = "Requesting: ";
        secrets.append_masked(line, path.get_url_encoded(), libresthelper::MAX_RESPONSE_BODY_BYTES);
        log->log(liblog::severity::debug, line);
    }
    auto response = rest->get_response(libresthelper::rest_request::get(path));
    bool body_quotes_secret = false;
    {
        // Servers and gateways that echo the request put its Authorization header in the body. The
        // status line is the module's own text; the body is the server's. The line gets room for
        // both at once, as the body's copy is most of it.
        std::string line;
        line.reserve(response.body.size() + 64);
        line.append("Response: ").append(response.str_before_body({}));
        body_quotes_secret = secrets.append_masked(line, response.body, libresthelper::MAX_RESPONSE_BODY_BYTES);
        log->log(liblog::severity::debug, line);
    }
    response.check_response_code_and_throw_on_failure();
    return parse_resource(std::move(response), body_quotes_secret);
}

// The error of a response that quotes a secret and is no JSON resource is its own, with what it
// quotes of the answer masked: the Content-Type, or the excerpt of the body. The document itself
// is always read from the body as it came.
std::unique_ptr<libparser::parser_interface> redfish_rest_client::parse_resource(
    libresthelper::rest_response&& response, bool body_quotes_secret) const {
    const bool headers_quote_secret =
        !secrets.empty() && std::any_of(response.response_headers.begin(), response.response_headers.end(),
                                        [&](const auto& header) { return secrets.finds(header.second); });
    std::string content_type;
    if (headers_quote_secret) {
        content_type = response.response_headers.get_header_value("Content-Type");
    }
    std::string body;
    if (body_quotes_secret) {
        body = response.body;
    }
    try {
        const libjsonparser::json_response json{std::move(response), libjsonparser::create_jsonpointer_parser};
        return json.parser->get_object("");
    } catch (const libjsonparser::exceptions::invalid_content_type&) {
        if (!headers_quote_secret) {
            throw;
        }
        secrets.apply(content_type, libresthelper::MAX_RESPONSE_BODY_BYTES);
        throw libjsonparser::exceptions::invalid_content_type(content_type);
    } catch (const libjsonparser::exceptions::parse_error& error) {
        if (!body_quotes_secret) {
            throw;
        }
        throw masked_parse_error(error, body, secrets);
    }
}

void redfish_rest_client::clear_cache() noexcept {
    cache.clear();
    cache_bytes = 0;
}

void redfish_rest_client::start_call() noexcept {
    clear_cache();
    held_bytes = 0;
    requests = 0;
}

void redfish_rest_client::hold(std::size_t bytes) {
    check_room_for(bytes);
    held_bytes += bytes;
}

void redfish_rest_client::check_room_for(std::size_t bytes) const {
    if (bytes > limits.document_bytes - kept_bytes()) {
        throw exceptions::memory_limit_exceeded(std::to_string(limits.document_bytes));
    }
}

redfish_rest_client::document redfish_rest_client::get_service_of(const std::string& member, const document& resource) {
    if (!resource) {
        return nullptr;
    }
    const auto service = resource->get_object(member);
    if (!service) {
        return nullptr;
    }
    return get_resource_entry(service->get_value_string(ODATA_ID));
}

// A link whose fragment resolves to nothing counts as an absent service, so that the promise
// "never null" holds for every caller.
redfish_rest_client::document redfish_rest_client::get_systems_service() {
    auto systems = get_service_of("Systems", service_root);
    if (!systems) {
        throw exceptions::service_not_found_in("Systems", "Redfish root service");
    }
    return systems;
}

redfish_rest_client::document redfish_rest_client::get_storage_of(const document& system) {
    return get_service_of("Storage", system);
}

redfish_rest_client::document redfish_rest_client::get_simple_storage_of(const document& system) {
    return get_service_of("SimpleStorage", system);
}

redfish_rest_client::document redfish_rest_client::get_volumes_of(const document& storage) {
    return get_service_of("Volumes", storage);
}

redfish_rest_client::document redfish_rest_client::get_thermal_of(const document& chassis) {
    auto thermal = get_service_of("Thermal", chassis);
    if (!thermal) {
        throw exceptions::service_not_found_in("Thermal", "Redfish chassis");
    }
    return thermal;
}

redfish_rest_client::document redfish_rest_client::get_links_of(const document& resource) {
    if (!resource) {
        return nullptr;
    }
    return resource->get_object("Links");
}

redfish_rest_client::document redfish_rest_client::get_chassis_of(const document& resource) {
    const auto links = get_links_of(resource);
    if (!links) {
        return nullptr;
    }
    const auto chassis = links->get_array_of_objects("Chassis");
    if (chassis.empty()) {
        return nullptr;
    }
    return fetch_linked(*chassis.front());
}

redfish_rest_client::documents redfish_rest_client::get_linked_resources(const document& resource,
                                                                         const std::string& name, bool rethrow,
                                                                         std::vector<std::exception_ptr>* errors) {
    documents result;
    const auto links = get_links_of(resource);
    if (!links) {
        return result;
    }
    for (const auto& entry : links->get_array_of_objects(name)) {
        try {
            append_if_present(result, fetch_linked(*entry));
        } catch (const exceptions::call_limit_exceeded&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            if (errors != nullptr) {
                errors->push_back(std::current_exception());
            }
            if (rethrow) {
                throw;
            }
        }
    }
    return result;
}

redfish_rest_client::documents redfish_rest_client::get_cooledby_of(const document& resource) {
    return get_linked_resources(resource, "CooledBy", true, nullptr);
}

redfish_rest_client::documents redfish_rest_client::get_poweredby_of(const document& resource) {
    return get_linked_resources(resource, "PoweredBy", true, nullptr);
}

redfish_rest_client::documents redfish_rest_client::get_pcie_devices_of(const document& resource) {
    return get_linked_resources(resource, "PCIeDevices", true, nullptr);
}

redfish_rest_client::documents redfish_rest_client::get_all_drives_of(const document& system) {
    documents drives;

    if (const auto storage = get_storage_of(system)) {
        for (const auto& member : storage->get_array_of_objects("Members")) {
            // A member whose link resolves to nothing contributes no drives.
            const auto storage_resource = fetch_linked(*member);
            if (!storage_resource) {
                continue;
            }
            for (const auto& drive : storage_resource->get_array_of_objects("Drives")) {
                const auto link = drive->get_value_string(ODATA_ID);
                try {
                    append_if_present(drives, get_resource_entry(link));
                } catch (const libresthelper::exceptions::request_failed&) {
                    drives.push_back(substitute_drive(link));
                }
            }
        }
    }

    if (const auto simple_storage = get_simple_storage_of(system)) {
        for (const auto& member : simple_storage->get_array_of_objects("Members")) {
            const auto simple_storage_resource = fetch_linked(*member);
            if (!simple_storage_resource) {
                continue;
            }
            for (auto& device : simple_storage_resource->get_array_of_objects("Devices")) {
                drives.push_back(std::move(device));
            }
        }
    }

    return drives;
}

redfish_rest_client::document redfish_rest_client::fetch_linked(const libparser::parser_interface& entry) {
    return get_resource_entry(entry.get_value_string(ODATA_ID));
}

std::unique_ptr<redfish_rest_client> create_redfish_rest_client(
    const std::shared_ptr<libzorihelper::module::service_container>& container, const std::string& host,
    const settings::redfish_credentials_section& credentials, const settings::httpproxy& proxy,
    const std::shared_ptr<liblog::log_interface>& log) {
    const auto& user = credentials.credentials.user;
    const auto password = credentials.credentials.password;
    const auto scheme = settings::protocol_name(credentials.connection.protocol);
    const auto port = static_cast<std::uint16_t>(credentials.connection.port);

    libresthelper::settings rest_settings{std::string{scheme}, host, port, libresthelper::DEFAULT_REQUEST_TIMEOUT};
    // A provider of its own for every client: settings compare providers by identity, so every
    // client gets a transport of its own.
    rest_settings.authentication =
        std::make_shared<libresthelper::basic_authentication_provider>(user, password.get_as_plaintext());
    rest_settings.proxy = libresthelper::proxy_settings_from_proxy_group(proxy.group);
    rest_settings.add_header(libresthelper::default_headers::accept_application_json);

    auto transport = container->get_shared<libresthelper::rest_interface, libresthelper::settings>(rest_settings);
    return std::make_unique<redfish_rest_client>(std::move(transport), log);
}

}  // namespace tarvolin::monitoring_modules::redfish
