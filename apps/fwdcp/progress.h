// A line on the terminal that says how far a long step has come: reading a file of a million routes, or
// sending them. It is drawn only on a terminal, and only once the step has taken a second, so that a short
// step and a log look as they did; the line is rubbed out when the step ends, before anything else is said.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "base/types.h"

namespace fwd {

enum class progress_unit { bytes, routes };

// Whether a step that has taken `elapsed` so far shows its progress.
bool progress_due(bool terminal, std::chrono::steady_clock::duration elapsed);

// "reading routes.toml: 12.3 of 61.1 MB (20 %)", "programming: 431,000 of 1,000,000 routes (43 %)"; with no
// total, the seconds so far.
std::string progress_text(std::string_view what, u64 done, u64 total, progress_unit unit,
                          std::chrono::steady_clock::duration elapsed);

// Standard output, if it is a terminal; else null, for a line that is never drawn.
std::FILE* progress_terminal();

class progress_line {
public:
    progress_line(std::FILE* terminal, std::string what, u64 total, progress_unit unit);
    ~progress_line();
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

    void advance(u64 done) { done_.store(done, std::memory_order_relaxed); }
    // The next stage of the same step, which keeps its start.
    void stage(std::string what, u64 total, progress_unit unit);

private:
    void draw();

    std::FILE* const terminal_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::string what_;
    u64 total_;
    progress_unit unit_;
    std::atomic<u64> done_ = 0;
    bool drawn_ = false;
    std::jthread ticker_;  // last: it stops, and is joined, first
};

}  // namespace fwd
