#pragma once

#include <nlohmann/json.hpp>

namespace tarvolin::monitoring_modules::libjsonparser {

// Checks a parsed document, e.g. against a schema. The validating parser calls validate once
// and lets what it raises pass.
class json_validator_interface {
public:
    virtual ~json_validator_interface() = default;

    virtual bool is_valid(const nlohmann::json& document) const = 0;
    virtual bool validate(const nlohmann::json& document) const = 0;
};

}  // namespace tarvolin::monitoring_modules::libjsonparser
