#pragma once

#include <cstddef>
#include <optional>

namespace tarvolin::monitoring_modules::reliability {

// True in a build with AddressSanitizer or ThreadSanitizer, whose allocators keep freed memory
// in quarantine and so make the resident size no measure of growth.
bool sanitized_build();

// True in a build whose code the compiler optimised; a Debug build runs the same work several
// times slower.
bool optimised_build();

// The resident set size of this process, in bytes.
std::size_t resident_bytes();
// Bytes handed out by malloc and not yet freed, over all arenas; nullopt in a sanitized build.
std::optional<std::size_t> heap_in_use();
// True when glibc keeps freed blocks in per-thread caches (its default), which heap_in_use()
// counts as in use. Which blocks fill them depends on the order in which threads free them, so
// the heap then moves with timing; GLIBC_TUNABLES=glibc.malloc.tcache_count=0 turns them off.
bool heap_counts_thread_caches();
// Open file descriptors of this process.
std::size_t open_descriptors();

// A leak check of LeakSanitizer now, while the module is still loaded; true when it found no
// leak, and always true in a build without it.
bool no_leaks_now();

}  // namespace tarvolin::monitoring_modules::reliability
