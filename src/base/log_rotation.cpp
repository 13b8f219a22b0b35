#include "base/log_rotation.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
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

std::string numbered(std::string_view name, unsigned number) { return fmt::format("{}.{}", name, number); }

// Removes the drafts that rotators left in `folder` when they stopped mid-copy: regular files named `prefix`
// and six letters or digits, as make_draft() names them, of this user's or of the log's owner, to whom a
// draft is given as it is made. Only while no rotator makes one.
std::vector<std::string> remove_drafts(int folder, std::string_view prefix, uid_t log_owner) {
    std::vector<std::string> removed;
    DIR* const listing = fdopendir(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) return removed;
    const auto letter_or_digit = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    while (const dirent* const entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        struct stat facts {};
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
            std::ranges::all_of(name.substr(prefix.size()), letter_or_digit) &&
            fstatat(folder, entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(facts.st_mode) &&
            (facts.st_uid == geteuid() || facts.st_uid == log_owner) &&
            unlinkat(folder, entry->d_name, 0) == 0)
            removed.emplace_back(name);
    }
    closedir(listing);
    return removed;
}

}  // namespace

rotation_result rotate_log(std::string_view path, unsigned keep, u64 above, double lock_wait_seconds) {
    const std::string shown = rooted_path(path);
    const std::string name(file_name(path));
    const auto beside = [&](std::string_view other) {
        return shown.substr(0, shown.size() - name.size()) + std::string(other);
    };
    const rooted_file log = open_rooted_file(path, O_RDWR);
    if (!log.file && log.error == ENOENT) return {};
    if (!log.file) return {0, fmt::format("cannot open {} ({})", shown, std::strerror(log.error))};
    // Judged before the lock, for another user could hold a lock on a file of their own for ever.
    if (const std::string why = distrust(log.facts, log.folder_facts, shown); !why.empty())
        return {0, why + "; it is left as it is"};
    const int folder = log.folder.get();

    // The writer takes flock, which does not meet this lock. It goes with the descriptor. Whoever may read
    // the log may take either lock and keep it, so neither is waited for without end: the log is left as it
    // was, and asks again.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const auto held_elsewhere = [&](std::string_view what) {
        return fmt::format("cannot lock {}: another process has held {} for {} s; it is left as it was",
                           shown, what, lock_wait_seconds);
    };
    if (!lock_within(lock_wait_seconds, [&] { return fcntl(log.file.get(), F_OFD_SETLK, &whole) == 0; }))
        return {0, errno == EWOULDBLOCK ? held_elsewhere("the rotators' lock")
                                        : fmt::format("cannot lock {} ({})", shown, std::strerror(errno))};
    struct stat facts {};
    if (fstat(log.file.get(), &facts) != 0)
        return {0, fmt::format("cannot lock {} ({})", shown, std::strerror(errno))};
    const std::string draft_prefix = name + ".rotating.";
    rotation_result result{0, {}, remove_drafts(folder, draft_prefix, facts.st_uid)};
    for (std::string& removed : result.drafts_removed) removed = beside(removed);
    if (facts.st_size == 0 || u64(facts.st_size) <= above) return result;

    // The copy takes its name only once it is whole and the log emptied, so a rotation that fails half way
    // leaves the log as it was, and no FILE.1 that lacks lines. As another user's log, it keeps its owner,
    // where this process may give it (as root), and its mode.
    const draft_file copy = make_draft(folder, draft_prefix);
    if (!copy.fd) {
        result.error = fmt::format("cannot make {}XXXXXX ({})", beside(draft_prefix), std::strerror(errno));
        return result;
    }
    if (fchown(copy.fd.get(), facts.st_uid, facts.st_gid) != 0) {
        // not root: the copy stays this user's
    }
    fchmod(copy.fd.get(), facts.st_mode & 0777);
    const auto give_up = [&] {
        const std::string why = std::strerror(errno);
        unlinkat(folder, copy.name.c_str(), 0);
        result.error =
            fmt::format("cannot copy {} to {} ({}); it is left as it was", shown, beside(copy.name), why);
        return result;
    };

    // Most of it while the writer goes on; then, with the writer held, what it wrote meanwhile, up to the
    // truncation. So each of its lines is either in the copy or written after the truncation.
    off_t copied = copy_to_end(log.file.get(), copy.fd.get(), 0);
    if (copied < 0 || fdatasync(copy.fd.get()) != 0) return give_up();
    if (!lock_within(lock_wait_seconds, [&] { return flock(log.file.get(), LOCK_EX | LOCK_NB) == 0; })) {
        unlinkat(folder, copy.name.c_str(), 0);
        result.error = errno == EWOULDBLOCK ? held_elsewhere("the writer's lock")
                                            : fmt::format("cannot lock {} ({})", shown, std::strerror(errno));
        return result;
    }
    copied = copy_to_end(log.file.get(), copy.fd.get(), copied);
    const bool emptied = copied >= 0 && fdatasync(copy.fd.get()) == 0 && ftruncate(log.file.get(), 0) == 0;
    const int error = errno;
    flock(log.file.get(), LOCK_UN);
    errno = error;
    if (!emptied) return give_up();

    // Renaming moves names alone: a link among the old copies moves as a link, and nothing is opened. A
    // copy that cannot take its number keeps its lines under a name that no rotator takes for a draft.
    result.bytes = copied;
    const auto set_aside = [&](const std::string& why) {
        const std::string kept = name + ".kept." + copy.name.substr(draft_prefix.size());
        const bool moved = renameat2(folder, copy.name.c_str(), folder, kept.c_str(), RENAME_NOREPLACE) == 0;
        result.error =
            fmt::format("{}; the lines of {} are in {}", why, shown, beside(moved ? kept : copy.name));
    };
    for (unsigned number = keep; number > 1; number--)
        if (renameat(folder, numbered(name, number - 1).c_str(), folder, numbered(name, number).c_str()) !=
                0 &&
            errno != ENOENT) {
            set_aside(fmt::format("cannot rename {} ({})", beside(numbered(name, number - 1)),
                                  std::strerror(errno)));
            return result;
        }
    if (renameat(folder, copy.name.c_str(), folder, numbered(name, 1).c_str()) != 0)
        set_aside(fmt::format("cannot rename {} to {} ({})", beside(copy.name), beside(numbered(name, 1)),
                              std::strerror(errno)));
    return result;
}

}  // namespace fwd
