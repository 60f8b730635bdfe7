#pragma once

#include <exception>
#include <functional>

#include <gtest/gtest.h>

namespace tarvolin::monitoring_modules::redfish::testing {

// A check for a table of cases: the stored exception is of the given class.
template <typename Exception>
std::function<void(const std::exception_ptr&)> raises() {
    return [](const std::exception_ptr& error) { EXPECT_THROW(std::rethrow_exception(error), Exception); };
}

}  // namespace tarvolin::monitoring_modules::redfish::testing
