#pragma once

#include <cstdint>

namespace tarvolin::monitoring_modules::test_peers::detail {

// A TCP socket connected to 127.0.0.1 at the port, or -1 when nothing accepts there.
int connect_to_loopback(std::uint16_t port);

}  // namespace tarvolin::monitoring_modules::test_peers::detail
