#include "curl_global.hpp"

#include <curl/curl.h>

#include <mutex>

namespace tarvolin::monitoring_modules::libresthelper::detail {

namespace {

std::shared_ptr<const curl_global>& global_share() {
    static std::shared_ptr<const curl_global> share = std::make_shared<const curl_global>();
    return share;
}

// libcurl's global initialisation may not run beside other libcurl calls: do it while the
// library loads, before any transport can exist.
class curl_initializer final {
public:
    curl_initializer() {
        std::call_once(s_initialized, [] { global_share(); });
    }

private:
    static std::once_flag s_initialized;
};

std::once_flag curl_initializer::s_initialized;
const curl_initializer initializer;

}  // namespace

curl_global::curl_global() {
    curl_global_init(CURL_GLOBAL_ALL);
}

curl_global::~curl_global() {
    curl_global_cleanup();
}

std::shared_ptr<const curl_global> curl_global::acquire() {
    return global_share();
}

}  // namespace tarvolin::monitoring_modules::libresthelper::detail
