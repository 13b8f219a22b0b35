// Where the system's fixed files lie: under /, or under the directory given by "unix { root DIR }".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sys/stat.h>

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

// The folder of a fixed file, such as /var/log for "/var/log/dpa_logfile", opened from the root one folder at
// a time without following a link, so that whoever may write in one of them cannot send a process that acts
// for other users elsewhere. Under a chosen root the missing folders are made. Invalid, with errno, if it
// cannot be had.
unique_fd open_rooted_folder(std::string_view path);

// What follows the last slash.
std::string_view file_name(std::string_view path);

// A fixed file below the root, opened in its folder (open_rooted_folder) without following a link, and what
// fstat says of both. `error` is the errno of the first that could not be had: then the file is invalid, and
// the folder too if it was the folder. A FIFO in the file's place does not hold the open.
struct rooted_file {
    unique_fd folder;
    unique_fd file;
    struct stat folder_facts {};
    struct stat facts {};
    int error = 0;
};
rooted_file open_rooted_file(std::string_view path, int flags);

// Why a process with rights over other users' files should not act on `file`, which `folder` holds, or
// nothing. It is trusted as a regular file that this process's user or the folder's owner owns: whoever owns
// the folder decides what lies in it, so their own file gives them nothing that they could not do already,
// while anyone else's was put there by someone who may not touch it. In a folder that all may write, such as
// /dev/shm, that leaves this user's own files and root's. With `single_name`, a file that has another name
// too, a hard link to one elsewhere, is not trusted either. `shown` names the file in the sentence.
std::string distrust(const struct stat& file, const struct stat& folder, std::string_view shown,
                     bool single_name = true);

// A new file in `folder`, named `prefix` and six letters or digits, that only its owner may read or write,
// made without following a link. Invalid, with errno, if none could be made.
struct draft_file {
    unique_fd fd;
    std::string name;
};
draft_file make_draft(int folder, std::string_view prefix);

// Calls `attempt`, a lock taken without waiting, until it succeeds, fails with an errno other than
// EWOULDBLOCK, EACCES or EINTR, or `seconds` have passed, sleeping a millisecond between calls. Whoever may
// open a file may lock it and hold the lock for ever, so a lock that another process may hold is waited
// for this way. False, with errno (EWOULDBLOCK once the time is up), if it was not had.
bool lock_within(double seconds, const std::function<bool()>& attempt);

}  // namespace fwd
