#include <test_peers/heap_usage.hpp>

#include <malloc.h>

namespace tarvolin::monitoring_modules::test_peers {

std::optional<std::size_t> heap_in_use() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return std::nullopt;
#else
    const auto info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace tarvolin::monitoring_modules::test_peers
