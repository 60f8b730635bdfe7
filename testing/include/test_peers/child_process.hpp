#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace tarvolin::monitoring_modules::test_peers {

// What a piece of work cost when it ran alone in a child process.
struct child_outcome {
    // The child's peak resident size above what it held when the work began; none where the work
    // did not run in a child.
    std::optional<std::size_t> peak_growth_bytes{};
    // What the work returned, or the text of the exception that left it.
    std::string result;
    // False when the child did not come back normally (a crash, a kill by the kernel).
    bool completed = false;
    // Whether the work ran in a child process of its own.
    bool in_child = false;
};

// Runs the work in a forked child and measures it there, so that nothing the test process
// holds or frees blurs the figure. Peers that serve on threads of the test process (servers,
// fault peers) keep serving the child: only the forking thread goes with it. Memory the
// parent held before the fork counts only where the child touches it.
//
// In a build with AddressSanitizer the work runs in the calling process instead, unmeasured:
// that allocator is not safe across a fork while other threads use it (the child can wait for
// ever on a lock that a server thread held), and its redzones and quarantine would make the
// figure no measure of the work anyway.
child_outcome run_in_child(const std::function<std::string()>& work);

}  // namespace tarvolin::monitoring_modules::test_peers
