#pragma once

#include <stdexcept>
#include <string>

namespace tarvolin::monitoring_modules::module_harness::exceptions {

// Every failure of the harness itself (not of the module it drives).
class harness_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// dlopen() refused the library; the text carries dlerror().
class load_error final : public harness_error {
public:
    using harness_error::harness_error;
};

// The library lacks one of the nine exports.
class missing_export final : public harness_error {
public:
    using harness_error::harness_error;
};

// An export was called after the library was unloaded.
class not_loaded final : public harness_error {
public:
    using harness_error::harness_error;
};

// More recorders alive at once than there are distinct callbacks.
class no_free_callback final : public harness_error {
public:
    using harness_error::harness_error;
};

// A program could not be started, or its output could not be read.
class program_error final : public harness_error {
public:
    using harness_error::harness_error;
};

}  // namespace tarvolin::monitoring_modules::module_harness::exceptions
