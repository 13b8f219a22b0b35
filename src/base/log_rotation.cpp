#include "base/log_rotation.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "base/files.h"

namespace fwd {

namespace {

// Appends what `log` holds from `offset` on, up to its end as it is by then. The offset reached, or -1.
off_t copy_to_end(int log, int copy, off_t offset) {
    char piece[1 << 16];
    for (;;) {
        const ssize_t got = pread(log, piece, sizeof piece, offset);
        if (got == 0) return offset;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        for (ssize_t written = 0; written < got;) {
            const ssize_t wrote = write(copy, piece + written, got - written);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0) return -1;
            written += wrote;
        }
        offset += got;
    }
}

std::string numbered(const std::string& path, unsigned number) { return fmt::format("{}.{}", path, number); }

}  // namespace

rotation_result rotate_log(const std::string& path, unsigned keep, u64 above) {
    const unique_fd log(open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!log && errno == ENOENT) return {};
    // The writer takes flock, which does not meet this lock. It goes with the descriptor.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int locked = -1;
    while (log && (locked = fcntl(log.get(), F_OFD_SETLKW, &whole)) != 0 && errno == EINTR) {
    }
    struct stat facts {};
    if (!log || locked != 0 || fstat(log.get(), &facts) != 0)
        return {0, fmt::format("cannot open {} ({})", path, std::strerror(errno))};
    if (facts.st_size == 0 || u64(facts.st_size) <= above) return {};

    // The copy takes its name only once it is whole and the log emptied, so a rotation that fails half way
    // leaves the log as it was, and no FILE.1 that lacks lines.
    std::string draft = path + ".rotating.XXXXXX";
    const unique_fd copy(mkostemp(draft.data(), O_CLOEXEC));
    if (!copy) return {0, fmt::format("cannot make {} ({})", draft, std::strerror(errno))};
    fchmod(copy.get(), facts.st_mode & 0777);
    const auto give_up = [&] {
        const std::string why = std::strerror(errno);
        unlink(draft.c_str());
        return rotation_result{
            0, fmt::format("cannot copy {} to {} ({}); it is left as it was", path, draft, why)};
    };

    // Most of it while the writer goes on; then, with the writer held, what it wrote meanwhile, up to the
    // truncation. So each of its lines is either in the copy or written after the truncation.
    off_t copied = copy_to_end(log.get(), copy.get(), 0);
    if (copied < 0 || fdatasync(copy.get()) != 0) return give_up();
    while (flock(log.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    copied = copy_to_end(log.get(), copy.get(), copied);
    const bool emptied = copied >= 0 && fdatasync(copy.get()) == 0 && ftruncate(log.get(), 0) == 0;
    const int error = errno;
    flock(log.get(), LOCK_UN);
    errno = error;
    if (!emptied) return give_up();

    const u64 bytes = copied;
    for (unsigned number = keep; number > 1; number--)
        if (rename(numbered(path, number - 1).c_str(), numbered(path, number).c_str()) != 0 &&
            errno != ENOENT)
            return {bytes, fmt::format("cannot rename {} ({}); the lines of {} are in {}",
                                       numbered(path, number - 1), std::strerror(errno), path, draft)};
    if (rename(draft.c_str(), numbered(path, 1).c_str()) != 0)
        return {bytes,
                fmt::format("cannot rename {} to {} ({})", draft, numbered(path, 1), std::strerror(errno))};
    return {bytes, {}};
}

}  // namespace fwd
