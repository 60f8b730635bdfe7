#pragma once

#include <test_classes.hpp>

namespace tarvolin::monitoring_modules {

// The test module library builds the module of test classes.
using module_class = framework_test::test_module;

}  // namespace tarvolin::monitoring_modules
