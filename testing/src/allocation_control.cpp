#include <test_peers/allocation_control.hpp>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace tarvolin::monitoring_modules::test_peers {

namespace {

constexpr std::size_t never = std::numeric_limits<std::size_t>::max();

std::atomic<std::size_t> counted{0};
std::atomic<std::size_t> refused{0};
// Allocations numbered from `fail_first` to `fail_last` (counted) are refused.
std::atomic<std::size_t> fail_first{never};
std::atomic<std::size_t> fail_last{never};
thread_local unsigned exempt = 0;

void* allocate(std::size_t size) {
    const auto number = counted.fetch_add(1, std::memory_order_relaxed) + 1;
    if (exempt == 0 && number >= fail_first.load(std::memory_order_relaxed) &&
        number <= fail_last.load(std::memory_order_relaxed)) {
        refused.fetch_add(1, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

}  // namespace

std::size_t allocations() noexcept {
    return counted.load();
}

void fail_allocations(std::size_t first, bool only_that_one) noexcept {
    const auto from = counted.load() + (first == 0 ? 1 : first);
    fail_last.store(only_that_one ? from : never - 1);
    fail_first.store(from);
}

void stop_failing_allocations() noexcept {
    fail_first.store(never);
    fail_last.store(never);
}

std::size_t refused_allocations() noexcept {
    return refused.load();
}

unrefused_allocations::unrefused_allocations() noexcept {
    ++exempt;
}

unrefused_allocations::~unrefused_allocations() {
    --exempt;
}

}  // namespace tarvolin::monitoring_modules::test_peers

namespace peers = tarvolin::monitoring_modules::test_peers;

void* operator new(std::size_t size) {
    return peers::allocate(size);
}

void* operator new[](std::size_t size) {
    return peers::allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return peers::allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return peers::allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete[](void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
