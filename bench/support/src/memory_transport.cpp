/*
 * Answers REST requests from the files of a tree folder, without opening a socket. A transport
 * normalises the request path, asks the tree for the body, records the path and builds a 200 or
 * 404 response. The tree resolves a path at its first request and keeps the outcome, so later
 * requests cost a lock and a hash look-up. Transports can share one tree and one log, each guarded
 * by its own mutex.
 */
#include <bench_support/memory_transport.hpp>

#include <fake_redfish/request_target.hpp>
#include <fake_redfish/tree_resolver.hpp>

#include <fstream>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>

namespace tarvolin::monitoring_modules::bench_support {

namespace {

constexpr auto ENTRY_POINT = R"({"v1":"/redfish/v1/"})";

std::optional<std::string> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

libresthelper::rest_response json_response(libresthelper::http_status::code status, std::string body) {
    libresthelper::rest_response response{status, std::move(body)};
    response.headers({{"Content-Type", "application/json"}});
    return response;
}

}  // namespace

class tree_bodies::impl final {
public:
    explicit impl(const std::filesystem::path& root) : resolver(root, fake_redfish::tree_form::automatic) {
        // Put in before any request, so the resolver is not asked for this path.
        bodies.emplace("/redfish", ENTRY_POINT);
    }

    const std::string* body(const std::string& resource) {
        std::lock_guard lock(mutex);
        // Only a new path gets an empty optional and is resolved. Entries are not erased or
        // changed afterwards, and an unordered_map leaves its elements in place when it grows,
        // which is why the returned pointer stays valid after the lock is released.
        auto [entry, inserted] = bodies.try_emplace(resource);
        if (inserted) {
            if (const auto file = resolver.resolve(resource)) {
                entry->second = read_file(*file);
            }
        }
        return entry->second ? &*entry->second : nullptr;
    }

private:
    fake_redfish::tree_resolver resolver;
    std::mutex mutex;
    // Absent resources are remembered too, so that a 404 costs no file system look-up either.
    std::unordered_map<std::string, std::optional<std::string>> bodies;
};

tree_bodies::tree_bodies(const std::filesystem::path& root) : impl_(std::make_unique<impl>(root)) {}

tree_bodies::~tree_bodies() = default;

const std::string* tree_bodies::body(const std::string& resource) {
    return impl_->body(resource);
}

std::string tree_bodies::resource_of(const std::string& request_path) {
    return fake_redfish::normalise_path(fake_redfish::split_request_target(request_path).path);
}

void request_log::add(std::string resource) {
    std::lock_guard lock(mutex);
    ++count;
    if (recording) {
        resources.push_back(std::move(resource));
    }
}

std::vector<std::string> request_log::take() {
    // One lock covers both resets, so a concurrent request falls wholly before or after the take.
    // With recording off, three requests give a size of 3 but an empty list.
    std::lock_guard lock(mutex);
    count = 0;
    return std::exchange(resources, {});
}

std::size_t request_log::size() const {
    std::lock_guard lock(mutex);
    return count;
}

void request_log::set_recording(bool on) {
    std::lock_guard lock(mutex);
    recording = on;
}

memory_transport::memory_transport(libresthelper::settings rest_settings, std::shared_ptr<tree_bodies> tree,
                                   std::shared_ptr<request_log> log)
    : rest_interface(std::move(rest_settings)), tree(std::move(tree)), log(std::move(log)) {}

libresthelper::rest_response memory_transport::get_response(const libresthelper::rest_request& request) {
    auto resource = tree_bodies::resource_of(request.path.get_url_encoded());
    const auto* found = tree->body(resource);
    // Logged after the look-up because the path is moved away here. Missing resources are logged
    // too.
    log->add(std::move(resource));
    if (found != nullptr) {
        return json_response(libresthelper::http_status::code::OK, *found);
    }
    return json_response(libresthelper::http_status::code::NotFound,
                         R"({"error":{"code":"Base.1.0.ResourceMissingAtURI","message":"no resource"}})");
}

}  // namespace tarvolin::monitoring_modules::bench_support
