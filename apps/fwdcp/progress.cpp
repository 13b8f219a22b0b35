/*
 * Keeps a progress line on the terminal from a thread of its own, so that the working thread does
 * no more than store a count. The constructor starts that thread, which wakes every 100 ms to
 * format the latest count and draw it over the last. The name, total and unit change together
 * under the mutex, while the count is atomic and needs no lock. The destructor joins the thread
 * before it rubs the line out.
 */
#include "progress.h"

#include <condition_variable>

#include <unistd.h>

#include <fmt/format.h>

namespace fwd {

namespace {

using namespace std::chrono_literals;

constexpr auto shown_after = 1s;
constexpr auto redrawn_every = 100ms;

// 1,000,000
std::string grouped(u64 n) {
    const std::string digits = std::to_string(n);
    std::string text;
    for (size_t at = 0; at < digits.size(); ++at) {
        // A comma goes where the digits left are a multiple of three: in 1234567 before the 2 (six
        // left) and the 5 (three left). Without at > 0, 123456 would begin with one.
        if (at > 0 && (digits.size() - at) % 3 == 0) text += ',';
        text += digits[at];
    }
    return text;
}

}  // namespace

bool progress_due(bool terminal, std::chrono::steady_clock::duration elapsed) {
    return terminal && elapsed >= shown_after;
}

std::string progress_text(std::string_view what, u64 done, u64 total, progress_unit unit,
                          std::chrono::steady_clock::duration elapsed) {
    // This also keeps a total of zero out of the division below.
    if (total == 0)
        return fmt::format("{}: {} s", what,
                           std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    // A count past the total is shown as the total, so the percentage stops at 100.
    done = std::min(done, total);
    const u64 percent = done * 100 / total;
    if (unit == progress_unit::bytes)
        return fmt::format("{}: {:.1f} of {:.1f} MB ({} %)", what, done / 1e6, total / 1e6, percent);
    return fmt::format("{}: {} of {} routes ({} %)", what, grouped(done), grouped(total), percent);
}

std::FILE* progress_terminal() { return isatty(STDOUT_FILENO) ? stdout : nullptr; }

progress_line::progress_line(std::FILE* terminal, std::string what, u64 total, progress_unit unit)
    : terminal_(terminal), what_(std::move(what)), total_(total), unit_(unit) {
    // Without a terminal no thread starts, drawn_ stays false and the destructor prints nothing.
    if (!terminal_) return;
    ticker_ = std::jthread([this](std::stop_token stop) {
        std::mutex sleeping;
        std::condition_variable_any woken;
        std::unique_lock lock(sleeping);
        // The predicate is never true, so the wait ends after 100 ms or at once on a stop request,
        // and the destructor need not sit out the interval.
        while (!woken.wait_for(lock, stop, redrawn_every, [] { return false; }) && !stop.stop_requested())
            draw();
    });
}

progress_line::~progress_line() {
    // Once joined, nothing else touches drawn_ or the terminal, so both are used below without the
    // lock.
    ticker_ = {};  // stopped and joined
    if (drawn_) {
        fmt::print(terminal_, "\r\033[K");
        std::fflush(terminal_);
    }
}

void progress_line::stage(std::string what, u64 total, progress_unit unit) {
    // Under the lock, draw() cannot pair the new name with the old total.
    const std::lock_guard lock(mutex_);
    what_ = std::move(what);
    total_ = total;
    unit_ = unit;
    done_.store(0, std::memory_order_relaxed);
}

void progress_line::draw() {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    if (!progress_due(terminal_ != nullptr, elapsed)) return;
    const std::lock_guard lock(mutex_);
    // The text is cleared to the right as well, or the tail of a longer one before it would
    // remain.
    fmt::print(terminal_, "\r{}\033[K",
               progress_text(what_, done_.load(std::memory_order_relaxed), total_, unit_, elapsed));
    std::fflush(terminal_);
    drawn_ = true;
}

}  // namespace fwd
