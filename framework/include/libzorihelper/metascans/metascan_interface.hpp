#pragma once

namespace tarvolin::monitoring_modules::libzorihelper::metascans {

// Base of every meta-scan; a meta-scan is built, run once and destroyed inside one call.
class metascan_interface {
public:
    virtual ~metascan_interface() = default;

    virtual void execute_meta_scan() = 0;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::metascans
