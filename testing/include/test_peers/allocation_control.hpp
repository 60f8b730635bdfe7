#pragma once

#include <cstddef>

namespace tarvolin::monitoring_modules::test_peers {

// A program linked with the library test_allocations allocates through an operator new of its
// own, which counts every allocation of the process and can be made to fail, as if memory had run
// out. malloc itself is untouched. Not for builds with a sanitizer, whose allocator stands in for
// operator new itself.

// Allocations by operator new so far.
std::size_t allocations() noexcept;

// The allocation `first` from now on (1 is the next one) and, unless only that one, every one
// after it throws std::bad_alloc, until stop_failing_allocations().
void fail_allocations(std::size_t first, bool only_that_one = false) noexcept;
void stop_failing_allocations() noexcept;

// Allocations refused so far.
std::size_t refused_allocations() noexcept;

// While one lives, the allocations of its thread are never refused: for a test's own bookkeeping
// (a host callback recording what the module sent) in the middle of the work under test.
class unrefused_allocations final {
public:
    unrefused_allocations() noexcept;
    ~unrefused_allocations();
    unrefused_allocations(const unrefused_allocations&) = delete;
    unrefused_allocations& operator=(const unrefused_allocations&) = delete;
};

}  // namespace tarvolin::monitoring_modules::test_peers
