#include <reliability/process_usage.hpp>

#include <test_peers/heap_usage.hpp>

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tarvolin::monitoring_modules::reliability {

bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

bool optimised_build() {
#if defined(__OPTIMIZE__)
    return true;
#else
    return false;
#endif
}

std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t total_pages = 0;
    std::size_t resident_pages = 0;
    // The first two fields of statm are total and resident size, both in pages, hence the
    // multiplication by the page size.
    statm >> total_pages >> resident_pages;
    return resident_pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::optional<std::size_t> heap_in_use() {
    return test_peers::heap_in_use();
}

bool heap_counts_thread_caches() {
    if (sanitized_build()) {
        return false;
    }
    // Called through volatile pointers, so that the compiler cannot leave the pair out.
    void* (*volatile allocate)(std::size_t) = std::malloc;
    void (*volatile release)(void*) = std::free;
    void* block = allocate(64);
    const auto held = ::mallinfo2().uordblks;
    release(block);
    // A small block freed without a cache goes to the arena's fast bins, which count as free.
    return ::mallinfo2().uordblks == held;
}

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    // The iterator's own descriptor was open while it counted.
    return count - 1;
}

bool no_leaks_now() {
#if defined(__SANITIZE_ADDRESS__)
    return __lsan_do_recoverable_leak_check() == 0;
#else
    return true;
#endif
}

}  // namespace tarvolin::monitoring_modules::reliability
