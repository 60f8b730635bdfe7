/*
 * Pairs a check's id, fixed at construction, with a verdict that can be set until serialize()
 * turns both into text for message_service::send.
 */
#pragma once

#include <libzorihelper/serializable_interface.hpp>

#include <string>

namespace tarvolin::monitoring_modules::libzorihelper::responses {

// The answer to one check: failed until set_success(true).
class check_result final : public messaging::serializable_interface {
public:
    explicit check_result(int check_id) : id(check_id) {}

    // Returns this same object for chaining; the last call wins, so true then false reports
    // failure.
    check_result& set_success(bool succeeded) {
        success = succeeded;
        return *this;
    }

    int check_id() const noexcept { return id; }
    bool is_success() const noexcept { return success; }

    std::string serialize() const override;

private:
    int id;
    bool success = false;
};

}  // namespace tarvolin::monitoring_modules::libzorihelper::responses
