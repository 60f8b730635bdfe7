#pragma once

#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <liblog/log_interface.hpp>
#include <libparser/parser_interface.hpp>
#include <libresthelper/rest_interface.hpp>
#include <libresthelper/url_encoded_string.hpp>
#include <libstringutils/secret_mask.hpp>
#include <libzorihelper/service_container.hpp>
#include <redfish/call_limits.hpp>
#include <redfish/settings/httpproxy.hpp>
#include <redfish/settings/redfish_credentials_section.hpp>

namespace tarvolin::monitoring_modules::redfish {

// The cached resource client through which sensors, meta-scans and the check read a Redfish
// service. It finds the entry point ("/redfish", then the service root named by "v1"), fetches
// each distinct path at most once until clear_cache, resolves URL fragments inside the fetched
// document and offers the navigation steps of the Redfish model. Every document it returns is a
// fresh sub-document that outlives the cache. No list it returns holds a null document.
//
// It holds its owner's call to the limits of call_limits.hpp: the documents in its cache with what
// the call holds beside them, and the requests it sends, counted from its construction or the last
// start_call.
class redfish_rest_client final {
public:
    using document = std::shared_ptr<libparser::parser_interface>;
    using documents = std::vector<document>;

    // Sends GET "/redfish", then GET of the service root it names.
    redfish_rest_client(std::shared_ptr<libresthelper::rest_interface> rest, std::shared_ptr<liblog::log_interface> log,
                        call_limits limits = {});

    // A relative path is taken below base_path; query and fragment never reach the server.
    // Null only when the path's fragment names a missing or empty member.
    document get_resource_entry(const libresthelper::url_encoded_string& path);
    // The path exactly as it goes on the wire, as "@odata.id" values are.
    document get_resource_entry(const std::string& path);

    // One GET without the cache; null for a top-level empty object. The module's own secrets (the
    // credential, the proxy password) are masked in what its log lines and errors quote of the
    // server's answer. Raises exceptions::request_limit_exceeded, sending nothing, once the call
    // has sent as many requests as its limit.
    std::unique_ptr<libparser::parser_interface> request_resource_entry(const libresthelper::url_encoded_string& path);

    void clear_cache() noexcept;
    // A new call of a client kept between calls (a sensor's next scan): an empty cache, and no
    // request sent yet.
    void start_call() noexcept;

    // Counts bytes that the call holds beside the documents (a meta-scan's entries and the message
    // they make) against the documents' budget. Raises exceptions::memory_limit_exceeded, counting
    // nothing, where they would pass it. Only start_call frees them.
    void hold(std::size_t bytes);

    // What the call keeps: the documents in the cache, by parser_interface::parsed_size, and the
    // bytes it holds beside them.
    std::size_t kept_bytes() const noexcept { return cache_bytes + held_bytes; }
    std::size_t requests_sent() const noexcept { return requests; }

    // The resource linked by the "@odata.id" of the member; null when the document or member is absent.
    document get_service_of(const std::string& member, const document& resource);
    // Never null: raises exceptions::service_not_found_in.
    document get_systems_service();
    document get_storage_of(const document& system);
    document get_simple_storage_of(const document& system);
    document get_volumes_of(const document& storage);
    // Never null: raises exceptions::service_not_found_in.
    document get_thermal_of(const document& chassis);
    // The "Links" object itself; no request.
    document get_links_of(const document& resource);
    // The first entry of Links.Chassis.
    document get_chassis_of(const document& resource);

    // The resources listed under Links.<name>, in order. A failing entry is recorded in errors
    // (when given) and then either ends the call (rethrow) or is skipped; a call limit and a
    // failing allocation always end it, unrecorded.
    documents get_linked_resources(const document& resource, const std::string& name, bool rethrow,
                                   std::vector<std::exception_ptr>* errors);
    documents get_cooledby_of(const document& resource);
    documents get_poweredby_of(const document& resource);
    documents get_pcie_devices_of(const document& resource);

    // The drives of every Storage member, then the devices of every SimpleStorage member. A drive
    // answered with a request_failed error is replaced by a document holding only
    // PhysicalLocation.PartLocation.ServiceLabel, the last piece of its link.
    documents get_all_drives_of(const document& system);

    std::shared_ptr<libresthelper::rest_interface> rest;
    std::shared_ptr<liblog::log_interface> log;
    libresthelper::url_encoded_string base_path;
    document service_root;
    std::map<libresthelper::url_encoded_string, document> cache;

private:
    // The resource of a response that has passed its status check.
    std::unique_ptr<libparser::parser_interface> parse_resource(libresthelper::rest_response&& response,
                                                                bool body_quotes_secret) const;
    document fetch_linked(const libparser::parser_interface& entry);
    // The object at `query` in the resource of `key`, fetched on the first call for that key.
    document cached_object(const libresthelper::url_encoded_string& key, const std::string& query);
    // Raises exceptions::memory_limit_exceeded where the call would keep more than its budget.
    void check_room_for(std::size_t bytes) const;

    // What the transport's settings hold that no text may show.
    libstringutils::secret_mask secrets;
    call_limits limits;
    std::size_t cache_bytes = 0;
    std::size_t held_bytes = 0;
    std::size_t requests = 0;
};

// A client with a transport of its own: Basic authentication from the credentials on every
// request, the fixed request time-out, the optional proxy, and TLS peers always verified.
std::unique_ptr<redfish_rest_client> create_redfish_rest_client(
    const std::shared_ptr<libzorihelper::module::service_container>& container, const std::string& host,
    const settings::redfish_credentials_section& credentials, const settings::httpproxy& proxy,
    const std::shared_ptr<liblog::log_interface>& log);

}  // namespace tarvolin::monitoring_modules::redfish
