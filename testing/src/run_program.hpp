#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::test_peers::detail {

// Starts program with arguments (no shell), its output to output_file; returns its pid.
pid_t start_program(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& output_file);

// Waits for the child and returns its exit status, or -1 when it did not exit normally.
int wait_for(pid_t pid);

}  // namespace tarvolin::monitoring_modules::test_peers::detail
