/*
 * Runs cooperative tasks by resuming the fiber of each one whose wake time has come. A wait stores
 * that time in the task's state and yields to give_turn; a signal sets it to 0, so the next pass
 * finds the task due. Stopping resumes the waiting tasks once more, and their wait then throws to
 * unwind them.
 */
#include "host/process.h"

#include <cstdlib>
#include <deque>

#include "base/clock.h"
#include "host/detail/fiber.h"
#include "host/detail/lasting.h"
#include "host/detail/lifecycle.h"

namespace fwd {

struct process::state {
    std::string name;
    std::function<void()> body;
    std::optional<fiber> stack = {};  // from its first turn to its end
    std::deque<process_event> events = {};
    u64 wake_at = 0;  // in clock ticks
    bool wants_event = false;
};

namespace {

constexpr u64 NEVER = ~u64{0};

struct host_is_stopping {};  // unwinds a process

process::state* running;
bool stopping;
u64 earliest_wake;  // no process is due before it

// A deque, since adding at its end leaves the other states in place: handles, `running` and the
// fibers' lambdas hold on to their addresses.
std::deque<process::state>& processes() { return lasting<std::deque<process::state>>(); }

// Rounds to the nearest tick. Less than one tick, or a negative time, gives 0, which is due at
// once; the upper bound keeps the conversion to u64 in range.
u64 ticks_after(double seconds) {
    const double ticks = seconds * double(clock_hz()) + 0.5;
    return ticks < 1 ? 0 : ticks > 1e18 ? NEVER : clock_ticks() + u64(ticks);
}

void give_turn(process::state& process) {
    if (!process.stack)
        process.stack.emplace([&process] {
            try {
                process.body();
            } catch (host_is_stopping) {
            }
        });
    running = &process;
    process.stack->resume();
    running = nullptr;
    if (process.stack->finished()) {
        process.stack.reset();
        // Keeps a finished body from being started again, as an empty `stack` would otherwise mean
        // a first turn.
        process.wake_at = NEVER;
    }
}

process::state& running_process() {
    if (running) return *running;
    host_warning("process", "only a process can wait");
    std::abort();
}

void sleep_until(u64 ticks) {
    process::state& self = running_process();
    self.wake_at = ticks;
    if (!stopping) self.stack->yield();
    // Tested again after the yield, since the stop may have come during the wait. A wait made
    // while unwinding throws too, without yielding.
    if (stopping) throw host_is_stopping{};
}

std::optional<process_event> wait_for_event_until(u64 ticks) {
    process::state& self = running_process();
    if (self.events.empty()) {
        // Tells signal() that it may cut this sleep short; during a plain suspend it just queues
        // the event.
        self.wants_event = true;
        sleep_until(ticks);
        self.wants_event = false;
    }
    if (self.events.empty()) return std::nullopt;
    const process_event event = self.events.front();
    self.events.pop_front();
    return event;
}

}  // namespace

process::process(std::string name, std::function<void()> body) : state_(&processes().emplace_back()) {
    state_->name = std::move(name);
    state_->body = std::move(body);
    // Makes the next run_processes look through the states, where the new one is due with its wake
    // time of 0.
    earliest_wake = 0;
}

void process::signal(u32 type, u64 datum) {
    state_->events.push_back({type, datum});
    if (state_->wants_event) state_->wake_at = earliest_wake = 0;
}

void vlib_process_suspend(double seconds) { sleep_until(ticks_after(seconds)); }

// Without a timeout, a wait ends by a signal, which has queued an event, or by the exception, so
// there is a value to take.
process_event vlib_process_wait_for_event() { return *wait_for_event_until(NEVER); }

std::optional<process_event> vlib_process_wait_for_event(double timeout_seconds) {
    return wait_for_event_until(ticks_after(timeout_seconds));
}

void vlib_process_yield() { running ? sleep_until(0) : run_processes(); }

// Every pass of the main loop comes here, and seldom finds a process due.
void run_processes() {
    const u64 now = clock_ticks();
    if (now < earliest_wake) return;
    // By position, since a process may start another.
    for (size_t position = 0; position < processes().size(); position++)
        if (process::state& process = processes()[position]; process.wake_at <= now) give_turn(process);
    // Worked out after the turns, which may have changed wake times; a process signalled after its
    // place in this pass has 0 and runs in the next.
    earliest_wake = NEVER;
    for (const process::state& process : processes())
        earliest_wake = std::min(earliest_wake, process.wake_at);
}

bool any_process_is_due() {
    return std::ranges::min_element(processes(), {}, &process::state::wake_at)->wake_at <= clock_ticks();
}

void stop_processes() {
    stopping = true;
    for (process::state& process : processes()) {
        // A body that has not begun has no stack to unwind, and is not started.
        if (process.stack) give_turn(process);
        process.wake_at = NEVER;
    }
}

}  // namespace fwd
