#include "host_log_line.hpp"

#include "message_json.hpp"

#include <libzorihelper/message_service_interface.hpp>
#include <libzorihelper/service_container.hpp>

#include <atomic>
#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::logging::detail {

namespace {

class log_message final : public messaging::serializable_interface {
public:
    log_message(const log_source& source, liblog::severity level, const std::string& text)
        : source(source), level(level), text(text) {}

    // Written directly in dump's form, members in the order type, log, logger, sensor_id,
    // severity, text: a line goes out for every request and response, and building a JSON value
    // first costs more than writing it.
    std::string serialize() const override {
        std::string message = R"({"type":"log","log":)";
        messaging::detail::append_string(message, source.log);
        message += R"(,"logger":)" + std::to_string(source.logger);
        if (source.sensor_id) {
            message += R"(,"sensor_id":)" + std::to_string(*source.sensor_id);
        }
        message += R"(,"severity":)" + std::to_string(static_cast<int>(level));
        message += R"(,"text":)";
        messaging::detail::append_string(message, text);
        message += '}';
        return message;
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
