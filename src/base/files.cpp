#include "base/files.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace fwd {

namespace {
std::string file_root;  // without the last slash, so empty for /
}

void set_file_root(std::string_view directory) {
    while (directory.ends_with('/')) directory.remove_suffix(1);
    file_root = directory;
}

std::string rooted_path(std::string_view path) {
    return path.starts_with('/') ? file_root + std::string(path) : std::string(path);
}

std::string rooted_path_for_writing(std::string_view path) {
    const std::filesystem::path file = rooted_path(path);
    std::error_code ignored;  // opening the file reports the failure
    if (!file_root.empty()) std::filesystem::create_directories(file.parent_path(), ignored);
    return file;
}

std::optional<std::string> read_file(const std::string& path) {
    const unique_fd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return std::nullopt;
    std::string content;
    char piece[16384];
    while (const ssize_t got = read(file.get(), piece, sizeof piece)) {
        if (got < 0) return std::nullopt;
        content.append(piece, got);
    }
    return content;
}

unique_fd::~unique_fd() {
    const int error = errno;  // the caller may be about to report it
    if (fd_ >= 0) close(fd_);
    errno = error;
}

}  // namespace fwd
