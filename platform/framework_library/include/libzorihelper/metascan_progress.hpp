#pragma once

#include <libzorihelper/zori_message.hpp>

#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::messaging {

// Progress of one meta-scan request; text is a message's transport form.
class metascan_progress final : public zori_message {
public:
    metascan_progress(int sensor_id, unsigned request_id, int progress, std::string text);

    std::string serialize() const override;

    int sensor_id;
    unsigned request_id;
    int progress;
    std::string text;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::messaging
