#include "base/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/clock.h"
#include "base/files.h"

namespace fwd {

std::atomic<bool> dpa_log_console;

namespace {

constexpr off_t suspend_above = 50 << 20;
constexpr unsigned lines_per_size_check = 257;
// While the log stays above the mark, as when a rotation failed, it asks again once the last request has
// been taken and this long has passed.
constexpr double ask_again_after_seconds = 10;
// The longest a line waits for the lock on the file.
constexpr double lock_wait_seconds = 1;

std::mutex log_mutex;  // guards everything below
unique_fd dpa_log_file;
sem_t* dpa_log_sem = SEM_FAILED;
unsigned dpa_log_size_check_cnt;
bool dpa_log_size_exceeded;
bool dpa_log_writes_disabled;
bool dpa_log_lock_held_elsewhere;  // the last line could not have the lock in time
double dpa_log_asked_at;           // clock_seconds() when the last request was made, or last seen waiting
// Lines lost since the last one written, and why the first of them was.
u64 dpa_log_lines_dropped;
std::string dpa_log_drop_cause;

void put(FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// Writes the whole text at the end of the file, or nothing: what a failed write left of it is cut off again,
// so that the file holds whole lines. False, with errno, if it failed.
bool append(int file, std::string_view text) {
    for (size_t written = 0; written < text.size();) {
        const ssize_t wrote = write(file, text.data() + written, text.size() - written);
        if (wrote > 0) {
            written += wrote;
        } else if (wrote == 0 || errno != EINTR) {
            const int error = wrote == 0 ? ENOSPC : errno;
            if (written != 0) ftruncate(file, lseek(file, 0, SEEK_CUR) - off_t(written));
            errno = error;
            return false;
        }
    }
    return true;
}

// Counts a line that could not be written, saying so as the first of them is lost.
void drop_line(std::string_view stamp, std::string_view why) {
    if (dpa_log_lines_dropped++ != 0) return;
    dpa_log_drop_cause = fmt::format("the log could not be written ({})", why);
    put(stdout, fmt::format("{}: {} cannot be written ({}): lines are dropped until it can.\n", stamp,
                            dpa_log_path, why));
}

// A line of the file, under the rotator's lock, after one that counts the lines lost before it. The rotator
// holds the lock for a moment, but whoever may read the log may take it too and keep it: the line waits a
// while for it, and once a wait has been in vain, lines take it only where it is free at once, until it is.
void put_line(std::string_view stamp, const std::string& text) {
    const int file = dpa_log_file.get();
    const auto lock = [file] { return flock(file, LOCK_EX | LOCK_NB) == 0; };
    if (!lock_within(dpa_log_lock_held_elsewhere ? 0 : lock_wait_seconds, lock)) {
        dpa_log_lock_held_elsewhere = true;
        drop_line(stamp, fmt::format("another process held its lock for over {} s", lock_wait_seconds));
        return;
    }
    dpa_log_lock_held_elsewhere = false;
    const bool counted =
        dpa_log_lines_dropped == 0 ||
        append(file, fmt::format("{}: DPA_ERROR: {} lines were dropped before this one: {}\n", stamp,
                                 dpa_log_lines_dropped, dpa_log_drop_cause));
    if (counted) dpa_log_lines_dropped = 0;
    if (!counted || !append(file, text)) drop_line(stamp, std::strerror(errno));
    flock(file, LOCK_UN);
}

// Whether a line may be written.
bool dpa_log_size_check(const std::string& stamp) {
    dpa_log_size_check_cnt = (dpa_log_size_check_cnt + 1) % lines_per_size_check;
    if (dpa_log_size_check_cnt != 0 && !dpa_log_writes_disabled) return true;

    const off_t size = lseek(dpa_log_file.get(), 0, SEEK_END);
    const bool was_exceeded = std::exchange(dpa_log_size_exceeded, size > off_t(log_rotation_mark));
    // A request that was taken and has left the log above the mark failed, or was answered by a rotator
    // that stopped: without another, the log would fill and go silent. One that is still waiting, as while no
    // rotator runs, is not repeated.
    if (dpa_log_size_exceeded && dpa_log_sem != SEM_FAILED) {
        const double now = clock_seconds();
        int waiting = 0;
        if (was_exceeded && sem_getvalue(dpa_log_sem, &waiting) == 0 && waiting > 0) dpa_log_asked_at = now;
        if (!was_exceeded || (waiting == 0 && now - dpa_log_asked_at >= ask_again_after_seconds)) {
            put(stdout, fmt::format("{}: {} size={}. Requesting logrotate...\n", stamp, dpa_log_path, size));
            sem_post(dpa_log_sem);
            dpa_log_asked_at = now;
        }
    }
    const bool was_disabled = std::exchange(dpa_log_writes_disabled, size > suspend_above);
    if (dpa_log_writes_disabled != was_disabled)
        put(stdout, fmt::format("{}: {} {}, size={}.\n", stamp, dpa_log_path,
                                dpa_log_writes_disabled ? "disabled" : "enabled", size));
    if (dpa_log_writes_disabled && !was_disabled)
        put_line(stamp, fmt::format("{}: DPA_ERROR: the log is above {} bytes: lines are dropped until it is "
                                    "rotated\n",
                                    stamp, suspend_above));
    return !dpa_log_writes_disabled;
}

sem_t* map_semaphore(int fd) {
    void* const memory = mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return memory == MAP_FAILED ? SEM_FAILED : static_cast<sem_t*>(memory);
}

// Why the file `facts` describes, in the folder `folder`, is not to be taken for the semaphore, or nothing.
// It takes its name by a second link to its draft, so it may have two names for a moment.
std::string semaphore_distrust(const struct stat& facts, const struct stat& folder, std::string_view shown) {
    std::string why = distrust(facts, folder, shown, false);
    if (why.empty() && (facts.st_mode & (S_IWGRP | S_IWOTH)))
        why = fmt::format("{} may be written by others (mode {:o})", shown, facts.st_mode & 0777);
    if (why.empty() && facts.st_size < off_t(sizeof(sem_t)))
        why = fmt::format("{} is too short for a semaphore ({} bytes)", shown, facts.st_size);
    return why;
}

// A new semaphore with no request waiting, that all may read and only this user write, under a draft's name
// in `folder`. Invalid, with errno, if it cannot be made.
struct made_semaphore {
    draft_file draft;
    sem_t* semaphore = SEM_FAILED;
};
made_semaphore make_semaphore(int folder, const std::string& name) {
    made_semaphore made{make_draft(folder, name + ".")};
    if (!made.draft.fd) return made;
    fchmod(made.draft.fd.get(), 0644);
    if (ftruncate(made.draft.fd.get(), sizeof(sem_t)) == 0)
        made.semaphore = map_semaphore(made.draft.fd.get());
    if (made.semaphore != SEM_FAILED && sem_init(made.semaphore, 1, 0) != 0) {
        munmap(made.semaphore, sizeof(sem_t));
        made.semaphore = SEM_FAILED;
    }
    if (made.semaphore == SEM_FAILED) {
        const int failure = errno;
        unlinkat(folder, made.draft.name.c_str(), 0);
        errno = failure;
    }
    return made;
}

}  // namespace

// The rotator's semaphore "dpa_log" lies in a file of its own under the root, so that hosts with roots of
// their own do not share it. Without a root it is the very file in which sem_open("dpa_log") keeps it. The
// file is made whole before it takes its name, so that whoever opens it finds a semaphore. One that is there
// already is taken only as this host's own: the rotator runs as root, and whoever could write into the file
// could make it rotate at will, or through a link write elsewhere. In a folder that all may write, as
// /dev/shm is, another user may have put something there first to keep the host and the rotator from ever
// meeting; a process that may remove it, as root may, puts a new semaphore in its place in one step, and
// removes what it took away.
sem_t* open_rotation_semaphore(std::string* error, std::string* notice) {
    const std::string shown = rooted_path(rotation_semaphore_path);
    const std::string name(file_name(rotation_semaphore_path));
    const auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return SEM_FAILED;
    };
    // Each attempt fails only where what it found went or came before its next step. Another user who makes
    // and removes a file there over and over wins about half of them, so a few would leave the host with no
    // rotation for its whole life; a thousand take a few milliseconds at most.
    for (int attempt = 0; attempt < 1000; attempt++) {
        const rooted_file found = open_rooted_file(rotation_semaphore_path, O_RDWR);
        if (!found.folder) {
            errno = found.error;
            return fail(fmt::format("cannot open {} ({})", shown, std::strerror(errno)));
        }
        const int folder = found.folder.get();
        struct stat facts = found.facts;
        std::string why;
        if (found.file) {
            why = semaphore_distrust(facts, found.folder_facts, shown);
            if (why.empty()) {
                sem_t* const semaphore = map_semaphore(found.file.get());
                return semaphore == SEM_FAILED
                           ? fail(fmt::format("cannot map {} ({})", shown, std::strerror(errno)))
                           : semaphore;
            }
        } else if (found.error == ENOENT) {
            made_semaphore made = make_semaphore(folder, name);
            if (made.semaphore == SEM_FAILED)
                return fail(fmt::format("cannot make {}.XXXXXX ({})", shown, std::strerror(errno)));
            const bool named = linkat(folder, made.draft.name.c_str(), folder, name.c_str(), 0) == 0;
            const int failure = errno;
            unlinkat(folder, made.draft.name.c_str(), 0);
            if (named) return made.semaphore;
            munmap(made.semaphore, sizeof(sem_t));
            errno = failure;
            if (failure != EEXIST)
                return fail(fmt::format("cannot make {} ({})", shown, std::strerror(errno)));
            continue;  // another made it first: open that one
        } else if (fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0) {
            why = fmt::format("cannot open {} ({})", shown, std::strerror(found.error));
        } else {
            errno = found.error;
            return fail(fmt::format("cannot open {} ({})", shown, std::strerror(errno)));
        }

        // What this user or the folder's owner put there is theirs to mend.
        if (facts.st_uid == geteuid() || facts.st_uid == found.folder_facts.st_uid) {
            errno = EPERM;
            return fail(why + "; remove it if it is not this host's");
        }
        made_semaphore made = make_semaphore(folder, name);
        if (made.semaphore == SEM_FAILED)
            return fail(fmt::format("{}; cannot make {}.XXXXXX ({})", why, shown, std::strerror(errno)));
        const char* const draft = made.draft.name.c_str();
        if (renameat2(folder, draft, folder, name.c_str(), RENAME_EXCHANGE) != 0) {
            const int failure = errno;
            unlinkat(folder, draft, 0);
            munmap(made.semaphore, sizeof(sem_t));
            errno = failure;
            if (failure == ENOENT) continue;  // it went meanwhile
            return fail(fmt::format("{}; this program may not take it away ({})", why, std::strerror(errno)));
        }
        // What was there now bears the draft's name. If it is not what was judged but a semaphore of this
        // host's, which the host or the rotator put there meanwhile, that one goes back and stays. That
        // settles a host and its rotator that do this at once; a third at the same moment could be left with
        // one that has lost its name.
        struct stat taken {};
        const bool judged = fstatat(folder, draft, &taken, AT_SYMLINK_NOFOLLOW) != 0 ||
                            (taken.st_dev == facts.st_dev && taken.st_ino == facts.st_ino);
        if (!judged && semaphore_distrust(taken, found.folder_facts, shown).empty() &&
            renameat2(folder, draft, folder, name.c_str(), RENAME_EXCHANGE) == 0) {
            unlinkat(folder, draft, 0);
            munmap(made.semaphore, sizeof(sem_t));
            continue;
        }
        const bool removed =
            unlinkat(folder, draft, S_ISDIR(taken.st_mode) ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT;
        const std::string kept = shown.substr(0, shown.size() - name.size()) + made.draft.name;
        if (notice)
            *notice = fmt::format("{}; it was taken away{}, and a new semaphore made in its place", why,
                                  removed ? "" : " to " + kept);
        return made.semaphore;
    }
    return fail(fmt::format("cannot open {} ({})", shown, std::strerror(errno)));
}

bool dpa_log_init(bool simulation) {
    unique_fd file;
    if (simulation) {
        file = unique_fd(open("./dpa_logfile", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    } else {
        // The log is written as root: one that someone else put in its place could be any file.
        rooted_file found = open_rooted_file(dpa_log_path, O_WRONLY | O_APPEND | O_CREAT);
        const std::string shown = rooted_path(dpa_log_path);
        const std::string why = found.file
                                    ? distrust(found.facts, found.folder_facts, shown)
                                    : fmt::format("cannot open {} ({})", shown, std::strerror(found.error));
        if (why.empty())
            file = std::move(found.file);
        else
            put(stdout, why + "\n");
    }
    if (!file) {
        const std::lock_guard lock(log_mutex);
        dpa_log_file = {};
        return false;
    }
    std::string why, notice;
    sem_t* const semaphore = open_rotation_semaphore(&why, &notice);
    {
        const std::lock_guard lock(log_mutex);
        dpa_log_file = std::move(file);
        if (dpa_log_sem != SEM_FAILED) munmap(dpa_log_sem, sizeof(sem_t));
        dpa_log_sem = semaphore;
    }
    dpa_log("", "Log File Started\n");
    if (!notice.empty()) log_info("{}\n", notice);
    if (semaphore == SEM_FAILED) {
        dpa_log("", "Failed to open dpa_log_sem\n");
        log_error("{}\n", why);
    }
    return semaphore != SEM_FAILED;
}

void dpa_vlog(std::string_view prefix, fmt::string_view format, fmt::format_args args) {
    const int error = errno;  // callers log a failure and then look at its cause
    const std::string text = fmt::vformat(format, args);
    const std::lock_guard lock(log_mutex);
    if (dpa_log_file) {
        const u64 now = wall_clock_ns();
        const std::string stamp = fmt::format("{}.{:03}", time_of_day_text(now), now / 1'000'000 % 1000);
        if (dpa_log_size_check(stamp))
            put_line(stamp, fmt::format("{}: {}{}", stamp, prefix, text));
        else if (dpa_log_lines_dropped++ == 0)
            dpa_log_drop_cause = fmt::format("the log was above {} bytes", suspend_above);
    }
    if (dpa_log_console) put(stdout, fmt::format("{}: {}", prefix, text));
    errno = error;
}

std::string time_of_day_text(u64 ns_since_1970) {
    const std::time_t seconds = ns_since_1970 / 1'000'000'000;
    char text[32] = {};
    ctime_r(&seconds, text);
    return std::string(text + 4, 15);  // what follows the weekday
}

}  // namespace fwd
