#pragma once

#include <cstddef>
#include <optional>

namespace tarvolin::monitoring_modules::test_peers {

// Bytes handed out by malloc and not yet freed, over all arenas, with malloc's share of each
// block; none in a build with a sanitizer, whose allocator mallinfo2 does not see.
std::optional<std::size_t> heap_in_use();

}  // namespace tarvolin::monitoring_modules::test_peers
