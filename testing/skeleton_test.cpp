#include <gtest/gtest.h>
#include <cstdlib>
TEST(Skeleton, NoProxyEnvironment) { EXPECT_EQ(std::getenv("http_proxy"), nullptr); }
