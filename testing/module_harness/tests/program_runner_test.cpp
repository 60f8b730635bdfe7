/*
 * Runs small shell commands and system programs through run_program and checks what comes back:
 * output, exit code, signal, peak memory, timeout flag and start errors.
 */
#include <module_harness/exceptions.hpp>
#include <module_harness/program_runner.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace harness = tarvolin::monitoring_modules::module_harness;

namespace {

TEST(program_runner, collects_both_streams_and_the_exit_code) {
    // The 100000 zero bytes exceed the 64 KiB a Linux pipe holds by default, so a runner that
    // waited for the exit before reading a pipe would hang.
    const auto result = harness::run_program(
        {"/bin/sh", "-c", "echo out; echo err >&2; head -c 100000 /dev/zero; exit 3"});
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.out.substr(0, 4), "out\n");
    EXPECT_EQ(result.out.size(), 4U + 100000U);
    EXPECT_EQ(result.err, "err\n");
    EXPECT_FALSE(result.timed_out);
}

TEST(program_runner, applies_environment_changes) {
    setenv("MODULE_HARNESS_INHERITED", "kept", 1);
    setenv("MODULE_HARNESS_REMOVED", "gone", 1);
    // A nullopt removes a variable and a string sets it. The form with -unset prints its fallback
    // only if the variable is absent, not if it is empty.
    const auto result = harness::run_program(
        {"/bin/sh", "-c",
         "echo $MODULE_HARNESS_INHERITED ${MODULE_HARNESS_REMOVED-unset} $MODULE_HARNESS_SET"},
        {{"MODULE_HARNESS_REMOVED", std::nullopt}, {"MODULE_HARNESS_SET", "new"}});
    EXPECT_EQ(result.out, "kept unset new\n");
}

TEST(program_runner, reports_the_peak_memory_of_the_program) {
    const auto small = harness::run_program({"/bin/true"});
    // The shell holds 64 MiB in one variable.
    const auto large = harness::run_program(
        {"/bin/sh", "-c", "x=$(head -c 67108864 /dev/zero | tr '\\0' a); echo ${#x}"});
    EXPECT_EQ(large.out, "67108864\n");
    EXPECT_GT(small.peak_memory_kib, 0);
    // The variable alone takes 65536 KiB; asking for 61440 leaves 4 MiB of slack.
    EXPECT_GT(large.peak_memory_kib, small.peak_memory_kib + 60 * 1024);
}

TEST(program_runner, kills_a_program_that_overruns) {
    const auto result =
        harness::run_program({"/bin/sleep", "30"}, {}, std::chrono::milliseconds(200));
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.signal, SIGKILL);
    // A program ended by a signal has no exit code, hence -1.
    EXPECT_EQ(result.exit_code, -1);
}

TEST(program_runner, a_missing_program_is_an_error) {
    EXPECT_THROW(harness::run_program({"/nonexistent/program"}),
                 harness::exceptions::program_error);
    EXPECT_THROW(harness::run_program({}), harness::exceptions::program_error);
}

}  // namespace
