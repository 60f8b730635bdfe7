/*
 * Checks that the tests run without http_proxy set.
 */
#include <gtest/gtest.h>
#include <cstdlib>
TEST(skeleton, no_proxy_environment) { EXPECT_EQ(std::getenv("http_proxy"), nullptr); }
