#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <libresthelper/rest_interface.hpp>
#include <libzorihelper/log_registration.hpp>
#include <libzorihelper/message_service_interface.hpp>
#include <libzorihelper/sensors/sensor_base.hpp>
#include <libzorihelper/service_container.hpp>

#include "fake_transport.hpp"
#include "map_settings.hpp"

namespace tarvolin::monitoring_modules::redfish::testing {

// What the host would receive: every message as the JSON it serialises to, in sending order.
// Log lines arrive as "log" messages through the same service, so their order against results
// and channel announcements shows.
class message_log final {
public:
    std::vector<nlohmann::json> of_type(const std::string& type) const {
        std::vector<nlohmann::json> found;
        for (const auto& message : messages) {
            if (message.value("type", "") == type) {
                found.push_back(message);
            }
        }
        return found;
    }

    // The texts of the log lines, optionally only those of one severity.
    std::vector<std::string> log_texts(int severity = -1) const {
        std::vector<std::string> texts;
        for (const auto& line : of_type("log")) {
            if (severity < 0 || line.at("severity").get<int>() == severity) {
                texts.push_back(line.at("text").get<std::string>());
            }
        }
        return texts;
    }

    // The lines of one severity a sensor writes itself: no banners, request or response lines.
    std::vector<std::string> own_log_texts(int severity) const {
        std::vector<std::string> texts;
        for (const auto& text : log_texts(severity)) {
            if (!text.starts_with("#") && !text.starts_with("Requesting: ") && !text.starts_with("Response: ")) {
                texts.push_back(text);
            }
        }
        return texts;
    }

    std::vector<std::string> types() const {
        std::vector<std::string> found;
        for (const auto& message : messages) {
            found.push_back(message.value("type", ""));
        }
        return found;
    }

    std::vector<nlohmann::json> messages;
};

// The module's container as InitializeModule leaves it, with the host replaced by a message log
// and the libcurl transport by one fake transport shared by every client.
class in_process_module final {
public:
    in_process_module() {
        container->factories.add(std::function<std::unique_ptr<libzorihelper::messaging::message_service_interface>()>{
            [sink = messages] { return std::make_unique<recording_service>(sink); }});
        container->factories.add(std::function<std::unique_ptr<libresthelper::rest_interface>(libresthelper::settings)>{
            [this](libresthelper::settings rest_settings) {
                transport_settings.push_back(rest_settings);
                return std::make_unique<forwarding_transport>(std::move(rest_settings), server);
            }});
        libzorihelper::module::register_runtime_log(container);
        libzorihelper::module::register_sensor_log(container);
    }

    // Forgets the messages and requests recorded so far.
    void forget() {
        messages->messages.clear();
        server->requested.clear();
    }

    // The one message of the type sent so far (a test failure when not exactly one); null when none.
    nlohmann::json single(const std::string& type) const {
        const auto found = messages->of_type(type);
        EXPECT_EQ(found.size(), 1U) << type;
        return found.empty() ? nlohmann::json{} : found.front();
    }

    // A sensor made from a settings block as the module makes one.
    template <typename Sensor>
    std::shared_ptr<Sensor> create_sensor(int sensor_id, const map_settings& block,
                                          const std::unordered_map<int, std::string>& known = {}) {
        using settings_type = typename Sensor::settings_type;
        const settings_type sensor_settings{block};
        libzorihelper::sensors::sensor_base_data<settings_type> data{container, sensor_id, sensor_settings, known, {}};
        return std::make_shared<Sensor>(std::move(data));
    }

    // One scan and its one result; the messages and requests recorded before are forgotten.
    template <typename Sensor>
    nlohmann::json scan(Sensor& sensor) {
        forget();
        sensor.execute_sensor_scan();
        return single("sensor_scan_result");
    }

    // One meta-scan over the block and its one result; the messages and requests recorded before
    // are forgotten.
    template <typename Metascan>
    nlohmann::json run_metascan(unsigned request_id, int sensor_id, const map_settings& block = connection_block()) {
        forget();
        const typename Metascan::settings_type metascan_settings{block};
        Metascan metascan{container, request_id, sensor_id, metascan_settings};
        metascan.execute_meta_scan();
        return single("meta_scan_result");
    }

    std::shared_ptr<libzorihelper::module::service_container> container =
        std::make_shared<libzorihelper::module::service_container>();
    std::shared_ptr<message_log> messages = std::make_shared<message_log>();
    std::shared_ptr<fake_transport> server = std::make_shared<fake_transport>();
    // The settings of every transport made, in order.
    std::vector<libresthelper::settings> transport_settings;

private:
    class recording_service final : public libzorihelper::messaging::message_service_interface {
    public:
        explicit recording_service(std::shared_ptr<message_log> sink) : sink(std::move(sink)) {}

        void send(const libzorihelper::messaging::serializable_interface& message) override {
            sink->messages.push_back(nlohmann::json::parse(message.serialize()));
        }

    private:
        std::shared_ptr<message_log> sink;
    };

    class forwarding_transport final : public libresthelper::rest_interface {
    public:
        forwarding_transport(libresthelper::settings rest_settings, std::shared_ptr<fake_transport> target)
            : rest_interface(std::move(rest_settings)), target(std::move(target)) {}

        libresthelper::rest_response get_response(const libresthelper::rest_request& request) override {
            return target->get_response(request);
        }

    private:
        std::shared_ptr<fake_transport> target;
    };
};

}  // namespace tarvolin::monitoring_modules::redfish::testing
