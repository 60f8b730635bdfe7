/*
 * Closes a POSIX descriptor when its holder is destroyed, so an open descriptor has a single
 * owner. The value -1 stands for holding nothing, and a move leaves it in the source so that the
 * same number is not closed twice.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace tarvolin::monitoring_modules::fake_redfish {

// Owns one file descriptor.
class file_descriptor final {
public:
    file_descriptor() = default;
    explicit file_descriptor(int fd) noexcept : fd_(fd) {}
    ~file_descriptor() { reset(); }

    file_descriptor(file_descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    file_descriptor& operator=(file_descriptor&& other) noexcept {
        // Self-move must skip the reset, which would close the descriptor still held.
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }

    void reset() noexcept {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_{-1};
};

}  // namespace tarvolin::monitoring_modules::fake_redfish
