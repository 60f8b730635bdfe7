#pragma once

#include "curl_global.hpp"

#include <libresthelper/proxy_settings.hpp>
#include <libresthelper/rest_headers.hpp>
#include <libresthelper/rest_interface.hpp>

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvolin::monitoring_modules::libresthelper {

namespace detail {

// Owner of one libcurl easy handle and of the buffers of its current transfer.
class curl final {
public:
    // std::bad_alloc when libcurl gives no handle.
    curl();

    CURL* get() const { return handle.get(); }

    curl& set_proxy(const std::optional<proxy_settings>& proxy, bool verify_tls);

    // One transfer with the options set so far; a body above MAX_RESPONSE_BODY_BYTES ends it.
    CURLcode perform();
    // Whether the last transfer ended because its body grew beyond MAX_RESPONSE_BODY_BYTES.
    bool body_too_large() const { return body_refused; }
    // Whether it ended because memory ran out while the body was stored.
    bool body_out_of_memory() const { return body_unstored; }

    // The reason text of the last response code; empty when no response arrived.
    std::string last_response_code_text() const;
    long last_response_code() const;
    std::unordered_map<std::string, std::string> last_response_headers() const;
    // The cookies in libcurl's store: Netscape lines, name in field 6, value in field 7.
    std::unordered_map<std::string, std::string> cookies() const;

    // libcurl's text for the failure of the last transfer; the text of its code where libcurl
    // left none (as for CURLE_OUT_OF_MEMORY).
    std::string error_text(CURLcode code) const;
    // Hands the body over, leaving this buffer empty: an idle transport then holds no copy of its
    // largest response.
    std::string take_response_body() { return std::exchange(body, {}); }
    // Frees what a failed transfer received.
    void discard_body() noexcept { std::string().swap(body); }

private:
    static std::size_t cb_write_function(char* data, std::size_t size, std::size_t count, void* user);

    std::shared_ptr<const curl_global> global = curl_global::acquire();
    std::unique_ptr<CURL, void (*)(CURL*)> handle;
    std::vector<char> error_buffer;
    std::string body;
    bool body_refused = false;
    bool body_unstored = false;
};

// Owner of one libcurl string list of header lines.
class slist final {
public:
    slist() = default;
    ~slist();
    slist(const slist&) = delete;
    slist& operator=(const slist&) = delete;

    // Appends "name: value". A CR, LF or NUL would split or cut the line, so such a header
    // is refused; like a failing append it throws std::logic_error and leaves the list as it was.
    slist& append(const std::string& name, const std::string& value);

    // Whether some line begins with prefix.
    bool contains(const std::string& prefix, bool ignore_case) const;

    curl_slist* get() const { return list; }

private:
    curl_slist* list = nullptr;
};

slist& operator<<(slist& list, const std::pair<std::string, std::string>& header);
// Appends every entry; a refused one raises add_header_failed with its name.
slist& operator<<(slist& list, const rest_headers& headers);

}  // namespace detail

// The libcurl transport: one easy handle, its requests serialised on one mutex.
class impl_curl final : public rest_interface {
public:
    explicit impl_curl(settings rest_settings);

    rest_response get_response(const rest_request& request) override;

private:
    std::mutex mutex;
    std::unique_ptr<detail::curl> curl;
};

}  // namespace tarvolin::monitoring_modules::libresthelper
