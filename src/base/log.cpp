#include "base/log.h"

#include <cstdio>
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

std::mutex log_mutex;  // guards everything below
FILE* dpa_log_file;
sem_t* dpa_log_sem = SEM_FAILED;
unsigned dpa_log_size_check_cnt;
bool dpa_log_size_exceeded;
bool dpa_log_writes_disabled;

void put(FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// A line of the file, under the rotator's lock. A signal that cuts the wait short must not let it write
// while the rotator copies.
void put_line(FILE* file, const std::string& text) {
    while (flock(fileno(file), LOCK_EX) != 0 && errno == EINTR) {
    }
    put(file, text);
    flock(fileno(file), LOCK_UN);
}

// Whether a line may be written.
bool dpa_log_size_check(const std::string& stamp) {
    dpa_log_size_check_cnt = (dpa_log_size_check_cnt + 1) % lines_per_size_check;
    if (dpa_log_size_check_cnt != 0 && !dpa_log_writes_disabled) return true;

    const off_t size = lseek(fileno(dpa_log_file), 0, SEEK_END);
    const bool was_exceeded = std::exchange(dpa_log_size_exceeded, size > off_t(log_rotation_mark));
    if (dpa_log_size_exceeded && !was_exceeded && dpa_log_sem != SEM_FAILED) {
        put(stdout, fmt::format("{}: {} size={}. Requesting logrotate...\n", stamp, dpa_log_path, size));
        sem_post(dpa_log_sem);
    }
    const bool was_disabled = std::exchange(dpa_log_writes_disabled, size > suspend_above);
    if (dpa_log_writes_disabled != was_disabled)
        put(stdout, fmt::format("{}: {} {}, size={}.\n", stamp, dpa_log_path,
                                dpa_log_writes_disabled ? "disabled" : "enabled", size));
    return !dpa_log_writes_disabled;
}

}  // namespace

// The rotator's semaphore "dpa_log" lies in a file of its own under the root, so that hosts with roots of
// their own do not share it. Without a root it is the very file in which sem_open("dpa_log") keeps it. The
// file is made whole before it takes its name, so that whoever opens it finds a semaphore.
sem_t* open_rotation_semaphore() {
    const std::string path = rooted_path_for_writing(rotation_semaphore_path);
    const auto map = [](int fd) {
        void* const memory = mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        return memory == MAP_FAILED ? SEM_FAILED : static_cast<sem_t*>(memory);
    };
    for (int attempt = 0; attempt < 2; attempt++) {
        if (const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC); fd >= 0) return map(fd);
        std::string draft = path + ".XXXXXX";
        const int fd = mkostemp(draft.data(), O_CLOEXEC);
        if (fd < 0) return SEM_FAILED;
        fchmod(fd, 0644);
        sem_t* const semaphore = ftruncate(fd, sizeof(sem_t)) == 0 ? map(fd) : (close(fd), SEM_FAILED);
        const bool named = semaphore != SEM_FAILED && sem_init(semaphore, 1, 0) == 0 &&
                           link(draft.c_str(), path.c_str()) == 0;
        const int error = errno;
        unlink(draft.c_str());
        if (named) return semaphore;
        if (semaphore != SEM_FAILED) munmap(semaphore, sizeof(sem_t));
        if (error != EEXIST) return SEM_FAILED;  // else another made it first: open that one
    }
    return SEM_FAILED;
}

bool dpa_log_init(bool simulation) {
    FILE* const file = simulation ? std::fopen("./dpa_logfile", "we")
                                  : std::fopen(rooted_path_for_writing(dpa_log_path).c_str(), "a+e");
    if (!file) return false;
    sem_t* const semaphore = open_rotation_semaphore();
    {
        const std::lock_guard lock(log_mutex);
        if (dpa_log_file) std::fclose(dpa_log_file);
        dpa_log_file = file;
        dpa_log_sem = semaphore;
    }
    dpa_log("", "Log File Started\n");
    if (semaphore == SEM_FAILED) dpa_log("", "Failed to open dpa_log_sem\n");
    return semaphore != SEM_FAILED;
}

void dpa_vlog(std::string_view prefix, fmt::string_view format, fmt::format_args args) {
    const int error = errno;  // callers log a failure and then look at its cause
    const std::string text = fmt::vformat(format, args);
    const std::lock_guard lock(log_mutex);
    if (dpa_log_file) {
        const u64 now = wall_clock_ns();
        const std::string stamp = fmt::format("{}.{:03}", time_of_day_text(now), now / 1'000'000 % 1000);
        if (dpa_log_size_check(stamp)) put_line(dpa_log_file, fmt::format("{}: {}{}", stamp, prefix, text));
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
