#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <libresthelper/rest_interface.hpp>

namespace tarvolin::monitoring_modules::redfish::testing {

// A transport that answers from a table of paths and records every request, for exact request
// sequences and for failures a real server cannot produce on demand (time-outs, resets).
class fake_transport final : public libresthelper::rest_interface {
public:
    using answer = std::function<libresthelper::rest_response()>;

    fake_transport()
        : rest_interface(libresthelper::settings{"https", "redfish.test", 443, std::chrono::seconds{30}}) {
        json("/redfish", R"({"v1": "/redfish/v1/"})");
    }

    // Answers with 200, the media type and the body.
    fake_transport& json(const std::string& path, const std::string& body,
                         const std::string& content_type = "application/json") {
        return reply(path, 200, body, content_type);
    }

    fake_transport& reply(const std::string& path, int status, const std::string& body,
                          const std::string& content_type = "application/json") {
        answers[path] = [=] {
            libresthelper::rest_response response{static_cast<libresthelper::http_status::code>(status), body};
            response.headers({{"Content-Type", content_type}});
            return response;
        };
        return *this;
    }

    // Raises the given exception for the path.
    template <typename Exception>
    fake_transport& fail(const std::string& path, Exception error) {
        answers[path] = [error]() -> libresthelper::rest_response { throw error; };
        return *this;
    }

    libresthelper::rest_response get_response(const libresthelper::rest_request& request) override {
        requests.push_back(request);
        const auto path = request.path.get_url_encoded();
        requested.push_back(path);
        const auto found = answers.find(path);
        if (found == answers.end()) {
            libresthelper::rest_response missing{libresthelper::http_status::code::NotFound, "{}"};
            missing.headers({{"Content-Type", "application/json"}});
            return missing;
        }
        return found->second();
    }

    std::map<std::string, answer> answers;
    std::vector<libresthelper::rest_request> requests;
    std::vector<std::string> requested;  // wire paths in request order
};

}  // namespace tarvolin::monitoring_modules::redfish::testing
