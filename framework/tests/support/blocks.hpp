#pragma once

#include <module_harness/settings_block.hpp>

#include <string>

namespace tarvolin::monitoring_modules::framework_test {

// A complete settings block for a test kind; "test.work" picks what the work does.
inline module_harness::settings_block test_block(const std::string& kind, const std::string& work = "ok") {
    auto block = module_harness::default_block(kind);
    block.set("test.work", work);
    return block;
}

}  // namespace tarvolin::monitoring_modules::framework_test
