#include "host_log_line.hpp"

#include "message_json.hpp"

#include <libzorihelper/message_service_interface.hpp>
#include <libzorihelper/service_container.hpp>

#include <atomic>

namespace tarvolin::monitoring_modules::libzorihelper::logging::detail {

namespace {

class log_message final : public messaging::serializable_interface {
public:
    log_message(const log_source& source, liblog::severity level, const std::string& text)
        : source(source), level(level), text(text) {}

    std::string serialize() const override {
        messaging::detail::json message{{"type", "log"}, {"log", source.log}, {"logger", source.logger}};
        if (source.sensor_id) {
            message["sensor_id"] = *source.sensor_id;
        }
        message["severity"] = static_cast<int>(level);
        message["text"] = text;
        return messaging::detail::dump(message);
    }

private:
    const log_source& source;
    liblog::severity level;
    const std::string& text;
};

}  // namespace

void forward_line(const std::weak_ptr<module::service_container>& container, const log_source& source,
                  liblog::severity level, const std::string& text) noexcept {
    try {
        const auto owner = container.lock();
        if (!owner) {
            return;
        }
        const auto service = owner->get_shared<messaging::message_service_interface>();
        if (service) {
            service->send(log_message(source, level, text));
        }
    } catch (...) {
        // A logger must not fail its caller; the line is lost.
    }
}

std::uint64_t next_logger_number() noexcept {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
}

}  // namespace tarvolin::monitoring_modules::libzorihelper::logging::detail
