/*
 * Fixes the contract of the logger that drops its input: each call for it hands out shared
 * ownership of one object, which stays alive when the callers let go, and logging neither throws
 * nor depends on text length.
 */
#include <liblog/null_logger.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tarvolin::monitoring_modules;

TEST(null_logger, is_one_shared_instance) {
    const auto first = liblog::null_logger::get_singleton();
    const long held = first.use_count();
    const auto second = liblog::null_logger::get_singleton();
    EXPECT_EQ(first.get(), second.get());
    // The second pointer must add exactly one owner to the same count, which two separate owners
    // of one address would not do.
    EXPECT_EQ(first.use_count(), held + 1);
}

TEST(null_logger, outlives_every_copy) {
    // Kept just for comparison and never dereferenced, so it does not prolong the logger's life.
    const liblog::log_interface* address = nullptr;
    {
        const auto logger = liblog::null_logger::get_singleton();
        address = logger.get();
    }
    EXPECT_EQ(liblog::null_logger::get_singleton().get(), address);
}

TEST(null_logger, discards_anything) {
    const auto logger = liblog::null_logger::get_singleton();
    for (const auto level : {liblog::severity::debug, liblog::severity::informational, liblog::severity::error,
                             liblog::severity::emergency}) {
        EXPECT_NO_THROW(logger->log(level, ""));
        EXPECT_NO_THROW(logger->log(level, std::string(1 << 20, 'x')));
    }
}

// The numbers follow the syslog order, in which a lower value is more urgent.
TEST(severity, keeps_the_numbers_the_loggers_receive) {
    EXPECT_EQ(static_cast<int>(liblog::severity::debug), 7);
    EXPECT_EQ(static_cast<int>(liblog::severity::informational), 6);
    EXPECT_EQ(static_cast<int>(liblog::severity::error), 3);
    EXPECT_EQ(static_cast<int>(liblog::severity::emergency), 0);
}

}  // namespace
