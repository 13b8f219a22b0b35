// The agent log: one file for all diagnostic text of the plug-in, copied to standard output on request.
//
//     log_error("Failed to open bootstrap file {}\n", path);
//     log_debug(debug_area::hash, "bucket entry count: {:#x} \n", count);  // only while the flag is on
//
// Any thread may log. The text brings its own line end. Lines are dropped until the file is open.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include <semaphore.h>

#include <fmt/core.h>

#include "base/debug.h"

namespace fwd {

// The file is never reopened. A log rotator copies it and empties it in place, and holds flock(LOCK_EX) on
// it from the end of its copy to the truncation; each line is written under the same lock, so that it lands
// either in the copy or in the emptied file. Lines that cannot be written, above the limit or on a full disk,
// are counted, and the next line written is one that gives their number.
inline constexpr std::string_view dpa_log_path = "/var/log/dpa_logfile";
// The semaphore that asks the rotator to shrink the log, posted each time the file grows past the mark, and
// again every ten seconds while it stays above it, once the last request has been taken.
inline constexpr std::string_view rotation_semaphore_path = "/dev/shm/sem.dpa_log";
inline constexpr u64 log_rotation_mark = 10 << 20;

extern std::atomic<bool> dpa_log_console;

// Opens the log (in a simulation a new one, in the working directory) and the semaphore that wakes the
// log rotator. False if either failed. The log is reached as the semaphore is, and must be this host's own
// with a single name.
bool dpa_log_init(bool simulation);

// That semaphore, under the file root, made if it is missing: what the log posts and the rotator waits on.
// Neither the file nor its folders are reached by a link, and a file that is there already must be this
// host's own (distrust() in base/files.h) and written by its owner alone. What another user put in its place
// is taken away, where this process may (as root), and a new semaphore made there; `notice`, if given, then
// says so. SEM_FAILED, with errno and, if `error` is given, a sentence there, if it cannot be had.
sem_t* open_rotation_semaphore(std::string* error = nullptr, std::string* notice = nullptr);

FWD_COLD void dpa_vlog(std::string_view prefix, fmt::string_view format, fmt::format_args args);

template <class... Args>
void dpa_log(std::string_view prefix, fmt::format_string<Args...> format, Args&&... args) {
    dpa_vlog(prefix, format, fmt::make_format_args(args...));
}

template <class... Args>
void log_error(fmt::format_string<Args...> format, Args&&... args) {
    dpa_vlog("DPA_ERROR: ", format, fmt::make_format_args(args...));
}

template <class... Args>
void log_info(fmt::format_string<Args...> format, Args&&... args) {
    dpa_vlog("DPA_INFO: ", format, fmt::make_format_args(args...));
}

// The arguments are evaluated in any case: test debug_on() first where they cost something.
template <class... Args>
FWD_INLINE void log_debug(debug_area area, fmt::format_string<Args...> format, Args... args) {
    if (debug_on(area)) [[unlikely]]
        dpa_vlog(debug_area_info(area).log_prefix, format, fmt::make_format_args(args...));
}

// Month, day and local time of day: "Dec  6 13:08:06".
std::string time_of_day_text(u64 ns_since_1970);

}  // namespace fwd
