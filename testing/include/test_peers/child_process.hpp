#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tarvolin::monitoring_modules::test_peers {

// What a piece of work cost when it ran alone in a child process.
struct child_outcome {
    // The child's peak resident size above what it held when the work began.
    std::size_t peak_growth_bytes = 0;
    // What the work returned, or the text of the exception that left it.
    std::string result;
    // False when the child did not come back normally (a crash, a kill by the kernel).
    bool completed = false;
};

// Runs the work in a forked child and measures it there, so that nothing the test process
// holds or frees blurs the figure. Peers that serve on threads of the test process (servers,
// fault peers) keep serving the child: only the forking thread goes with it. Memory the
// parent held before the fork counts only where the child touches it.
child_outcome run_in_child(const std::function<std::string()>& work);

// True in a build with AddressSanitizer, whose redzones and quarantine inflate the resident
// size of the same work several times.
bool address_sanitized();

}  // namespace tarvolin::monitoring_modules::test_peers
