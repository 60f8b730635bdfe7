#pragma once

#include <string>

namespace tarvolin::monitoring_modules::test_peers {

// A fresh directory under the system's temporary directory, removed with everything in it.
class temp_dir final {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

}  // namespace tarvolin::monitoring_modules::test_peers
