#pragma once

#include <cstddef>
#include <filesystem>

namespace tarvolin::monitoring_modules::bench_support {

// Our small tree (testing/trees/small) copied into a temporary folder, with its one storage
// resource holding `count` drives and `count` volumes (each volume over the drives 0 and 1, or
// drive 0 alone when there is only one), everything else as it was; `count` is at least 1. The
// folder goes with the object.
class generated_tree final {
public:
    generated_tree(const std::filesystem::path& small_tree, std::size_t count);
    ~generated_tree();
    generated_tree(const generated_tree&) = delete;
    generated_tree& operator=(const generated_tree&) = delete;

    const std::filesystem::path& path() const noexcept { return root; }

private:
    void fill(const std::filesystem::path& small_tree, std::size_t count);

    std::filesystem::path root;
};

}  // namespace tarvolin::monitoring_modules::bench_support
