/*
 * Keeps one entry per run key in a map that threads share under a mutex: the first refusal creates
 * the entry and is logged, later ones only update it, and a sweep removes quiet entries and logs
 * their totals.
 */
#include "base/log_runs.h"

#include <map>
#include <mutex>
#include <vector>

#include "base/clock.h"
#include "base/log.h"

namespace fwd {

namespace {

struct error_run {
    std::string first_line;
    u64 count;
    double last_seconds;
};

std::mutex runs_mutex;  // guards runs
std::map<std::string, error_run, std::less<>> runs;

// Lets the count follow on the same line. A line of newlines alone finds npos, which wraps to 0
// and gives an empty view.
std::string_view without_line_end(std::string_view line) {
    return line.substr(0, line.find_last_not_of('\n') + 1);
}

}  // namespace

void log_refusal(std::string_view run, std::string_view line) {
    {
        const std::lock_guard lock(runs_mutex);
        const auto [at, began] = runs.try_emplace(std::string(run), error_run{std::string(line), 0, 0});
        ++at->second.count;
        at->second.last_seconds = clock_seconds();
        if (!began) return;
    }
    log_error("{}", line);
}

void end_quiet_refusal_runs(double quiet_seconds) {
    std::vector<error_run> ended;
    {
        const std::lock_guard lock(runs_mutex);
        const double now = clock_seconds();
        for (auto at = runs.begin(); at != runs.end();)
            if (now - at->second.last_seconds >= quiet_seconds) {
                ended.push_back(std::move(at->second));
                at = runs.erase(at);
            } else {
                ++at;
            }
    }
    // Logged once the lock is released. A count of 1 needs no total, as its one line is already in
    // the log.
    for (const error_run& run : ended)
        if (run.count > 1)
            log_error("{}; {} were refused so in all\n", without_line_end(run.first_line), run.count);
}

}  // namespace fwd
