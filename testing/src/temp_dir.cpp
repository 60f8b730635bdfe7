/*
 * Creates a uniquely named directory on construction and deletes it with its content on
 * destruction.
 */
#include <test_peers/temp_dir.hpp>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace tarvolin::monitoring_modules::test_peers {

temp_dir::temp_dir() {
    auto pattern = (std::filesystem::temp_directory_path() / "module-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    dir = buffer.data();
}

temp_dir::~temp_dir() {
    // With an error code remove_all reports failures without throwing, which would end the program
    // in a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace tarvolin::monitoring_modules::test_peers
