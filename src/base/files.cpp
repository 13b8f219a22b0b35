#include "base/files.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <ranges>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <fmt/core.h>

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

unique_fd open_rooted_folder(std::string_view path) {
    // The root itself is the operator's choice, and may be reached by a link.
    const auto open_root = [] {
        return open(file_root.empty() ? "/" : file_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    };
    unique_fd folder(open_root());
    std::error_code ignored;  // opening it reports the failure
    if (!folder && errno == ENOENT && !file_root.empty() &&
        std::filesystem::create_directories(file_root, ignored))
        folder = unique_fd(open_root());
    path = path.substr(0, path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/'));
    for (const auto part : std::views::split(path, '/')) {
        const std::string name(part.begin(), part.end());
        if (!folder || name.empty()) continue;
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = openat(folder.get(), name.c_str(), flags);
        if (next < 0 && errno == ENOENT && !file_root.empty() &&
            (mkdirat(folder.get(), name.c_str(), 0777) == 0 || errno == EEXIST))
            next = openat(folder.get(), name.c_str(), flags);
        folder = unique_fd(next);
    }
    return folder;
}

std::string_view file_name(std::string_view path) { return path.substr(path.rfind('/') + 1); }

rooted_file open_rooted_file(std::string_view path, int flags) {
    rooted_file opened{open_rooted_folder(path)};
    if (opened.folder && fstat(opened.folder.get(), &opened.folder_facts) == 0) {
        const std::string name(file_name(path));
        // Without O_NONBLOCK, a FIFO put in place of the file would hold the open until someone opened its
        // other end; for a regular file it changes nothing, and it is taken off again.
        opened.file = unique_fd(
            openat(opened.folder.get(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
        if (opened.file && fstat(opened.file.get(), &opened.facts) == 0 &&
            fcntl(opened.file.get(), F_SETFL, flags & (O_APPEND | O_NONBLOCK)) == 0)
            return opened;
        opened.file = {};
    } else {
        opened.folder = {};
    }
    opened.error = errno;
    return opened;
}

std::string distrust(const struct stat& file, const struct stat& folder, std::string_view shown,
                     bool single_name) {
    if (!S_ISREG(file.st_mode)) return fmt::format("{} is not a regular file", shown);
    if (single_name && file.st_nlink != 1)
        return fmt::format("{} has {} names: it may be a file that lies elsewhere", shown, file.st_nlink);
    if (file.st_uid != geteuid() && file.st_uid != folder.st_uid)
        return fmt::format(
            "{} belongs to user {}, neither to this program's user ({}) nor to the owner of its "
            "folder ({})",
            shown, file.st_uid, geteuid(), folder.st_uid);
    return {};
}

draft_file make_draft(int folder, std::string_view prefix) {
    constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; attempt++) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != sizeof random) break;
        draft_file draft{{}, std::string(prefix)};
        for (const unsigned char byte : random) draft.name += letters[byte % letters.size()];
        draft.fd = unique_fd(
            openat(folder, draft.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (draft.fd || errno != EEXIST) return draft;
    }
    return {};
}

bool lock_within(double seconds, const std::function<bool()>& attempt) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (attempt()) return true;
        if (errno != EWOULDBLOCK && errno != EACCES && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= until) break;
        const timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
    errno = EWOULDBLOCK;
    return false;
}

unique_fd::~unique_fd() {
    const int error = errno;  // the caller may be about to report it
    if (fd_ >= 0) close(fd_);
    errno = error;
}

}  // namespace fwd
