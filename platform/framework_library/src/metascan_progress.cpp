#include "message_json.hpp"

#include <libzorihelper/metascan_progress.hpp>

#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::messaging {

metascan_progress::metascan_progress(int sensor_id, unsigned request_id, int progress, std::string text)
    : sensor_id(sensor_id), request_id(request_id), progress(progress), text(std::move(text)) {}

std::string metascan_progress::serialize() const {
    return detail::dump({{"type", "metascan_progress"},
                         {"sensor_id", sensor_id},
                         {"request_id", request_id},
                         {"progress", progress},
                         {"text", text}});
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::messaging
