#pragma once

#include <liblog/log_interface.hpp>

#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::sensors {

// How the framework holds and drives a sensor: the sensor stock keeps these, the dispatcher's
// scan calls execute_sensor_scan(), the sensor creator writes to sensor_log.
class sensor_interface {
public:
    virtual ~sensor_interface() = default;

    virtual int id() const = 0;
    virtual void sensor_log(const std::string& message) = 0;
    virtual void sensor_log(const std::string& message, liblog::severity severity) = 0;
    virtual void execute_sensor_scan() = 0;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::sensors
