#pragma once

#include <libzorihelper/sensor_data_wrapper.hpp>
#include <libzorihelper/sensor_stock.hpp>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace tarvolin::monitoring_modules::libzorihelper::module {

class service_container;

// Runs the host's calls: finds the registered function by the kind the settings block names,
// or the stocked sensor by its id. Every operation returns 0 when the work ran (a failed scan
// too: its failure travels as an error result) and throws for an unknown kind or sensor id, for a
// sensor id created twice and for every error of the work, so that the export returns 2.
// Calls that create, scan or destroy one sensor id never overlap; other calls run side by side.
class sensor_dispatcher final {
public:
    using sensor_creator =
        std::function<void(std::shared_ptr<service_container>, int, const settings::sensor_data_wrapper&)>;
    using metascan_runner = std::function<void(std::shared_ptr<service_container>, int, unsigned,
                                               const settings::sensor_data_wrapper&)>;
    using check_runner = sensor_creator;

    explicit sensor_dispatcher(std::shared_ptr<service_container> container);
    sensor_dispatcher(const sensor_dispatcher&) = delete;
    sensor_dispatcher& operator=(const sensor_dispatcher&) = delete;
    ~sensor_dispatcher();

    int create_sensor_instance(int sensor_id, const settings::sensor_data_wrapper& wrapper);
    int execute_sensor_scan(int sensor_id);
    int destroy_sensor_instance(int sensor_id);
    int execute_meta_scan(int sensor_id, unsigned request_id, const settings::sensor_data_wrapper& wrapper);
    int execute_check(int check_id, const settings::sensor_data_wrapper& wrapper);

    // Registrations by name, defined by the module's framework code; a name registered before
    // keeps its first function.
    template <class Sensor>
    void register_sensor_as(const std::string& name);
    template <class Metascan>
    void register_meta_as(const std::string& name);
    template <class Check>
    void register_check_as(const std::string& name);

    // Destroyed in reverse order: the sensors first, the container reference last.
    std::shared_ptr<service_container> container;
    std::unordered_map<std::string, sensor_creator> sensors;
    std::unordered_map<std::string, metascan_runner> metas;
    std::unordered_map<std::string, check_runner> checks;
    sensor_stock stock;

private:
    class call_gate;
    std::unique_ptr<call_gate> gate;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::module
