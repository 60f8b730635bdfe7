#pragma once

#include <memory>

namespace tarvolin::monitoring_modules::libresthelper::detail {

// libcurl's process-wide state. Made once when the library loads; every transport holds a
// share, so curl_global_cleanup runs only after the last transport is gone, in whatever
// order the library's statics and the transports' owners are destroyed.
class curl_global final {
public:
    curl_global();
    ~curl_global();
    curl_global(const curl_global&) = delete;
    curl_global& operator=(const curl_global&) = delete;

    // A share of the state made at load time.
    static std::shared_ptr<const curl_global> acquire();
};

}  // namespace tarvolin::monitoring_modules::libresthelper::detail
