/*
 * Reports to the host how far a running meta-scan has come, with a text to go with the number. The
 * sensor and request ids tell which scan is meant, and progress is written just as the caller gave
 * it.
 */
#include "message_json.hpp"

#include <libzorihelper/metascan_progress.hpp>

#include <string>
#include <utility>

namespace tarvolin::monitoring_modules::libzorihelper::messaging {

metascan_progress::metascan_progress(int sensor_id, unsigned request_id, int progress, std::string text)
    : sensor_id(sensor_id), request_id(request_id), progress(progress), text(std::move(text)) {}

// Written directly in dump's form, members in the order type, sensor_id, request_id, progress,
// text.
std::string metascan_progress::serialize() const {
    std::string out = R"({"type":"metascan_progress","sensor_id":)" + std::to_string(sensor_id) +
                      R"(,"request_id":)" + std::to_string(request_id) + R"(,"progress":)" +
                      std::to_string(progress) + R"(,"text":)";
    // The text may hold quotes or line breaks, which would break the JSON if appended raw.
    detail::append_string(out, text);
    out += '}';
    return out;
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::messaging
