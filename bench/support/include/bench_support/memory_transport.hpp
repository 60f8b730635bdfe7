#pragma once

#include <libresthelper/rest_interface.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::bench_support {

// The response bodies of one tree folder, kept in memory: each file is read once, at its first
// request, and served from memory afterwards. Paths map to files as the fake Redfish server maps
// them (short or long form, query and fragment ignored, one trailing "/" absent, "/redfish"
// answered by the service itself).
class tree_bodies final {
public:
    // Throws fake_redfish::exceptions::server_error when the folder does not exist.
    explicit tree_bodies(const std::filesystem::path& root);
    ~tree_bodies();
    tree_bodies(const tree_bodies&) = delete;
    tree_bodies& operator=(const tree_bodies&) = delete;

    // The body of a resource (a path as resource_of gives it), or null when the tree has none.
    // The text stays valid as long as the tree_bodies.
    const std::string* body(const std::string& resource);

    // The normalised path of a request path: what the server's log counts as one resource.
    static std::string resource_of(const std::string& request_path);

private:
    class impl;
    std::unique_ptr<impl> impl_;
};

// The requests a set of transports received: always counted; their normalised paths, in order,
// only while recording is on (the default), so that a long benchmark loop does not grow a list.
class request_log final {
public:
    void add(std::string resource);
    // The paths recorded since the last take; the count restarts from 0 too.
    std::vector<std::string> take();
    std::size_t size() const;
    void set_recording(bool on);

private:
    mutable std::mutex mutex;
    bool recording = true;
    std::size_t count = 0;
    std::vector<std::string> resources;
};

// A REST transport that answers from a tree in memory, without sockets: status 200 with
// "application/json" for a resource of the tree, 404 with a JSON error document otherwise.
class memory_transport final : public libresthelper::rest_interface {
public:
    memory_transport(libresthelper::settings rest_settings, std::shared_ptr<tree_bodies> tree,
                     std::shared_ptr<request_log> log);

    libresthelper::rest_response get_response(const libresthelper::rest_request& request) override;

private:
    std::shared_ptr<tree_bodies> tree;
    std::shared_ptr<request_log> log;
};

}  // namespace tarvolin::monitoring_modules::bench_support
