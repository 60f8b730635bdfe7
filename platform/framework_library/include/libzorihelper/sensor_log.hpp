#pragma once

#include <liblog/log_interface.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::module {
class service_container;
}

namespace tarvolin::monitoring_modules::libzorihelper::logging {

// The log of one sensor: like runtime_log, with the sensor id in every message.
class sensor_log final : public liblog::log_interface {
public:
    sensor_log(std::weak_ptr<module::service_container> container, std::uint64_t number, int sensor_id);

    void log(liblog::severity level, const std::string& text) noexcept override;

    std::uint64_t number() const noexcept { return logger_number; }
    int sensor_id() const noexcept { return id; }

private:
    std::weak_ptr<module::service_container> container;
    std::uint64_t logger_number;
    int id;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::logging
