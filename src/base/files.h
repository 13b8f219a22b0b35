// Where the system's fixed files lie: under /, or under the directory given by "unix { root DIR }".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace fwd {

void set_file_root(std::string_view directory);

// The real place of a fixed file, such as "/var/log/dpa_logfile".
std::string rooted_path(std::string_view path);

// The same for a file about to be written: under a chosen root, its directories are made.
std::string rooted_path_for_writing(std::string_view path);

// A whole file, or nothing (and errno) if it cannot be read.
std::optional<std::string> read_file(const std::string& path);

// Owns a file descriptor.
class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(unique_fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    unique_fd& operator=(unique_fd other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~unique_fd();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace fwd
