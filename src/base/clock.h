// The one source of time. It runs on the time-stamp counter, and a test can stop it and move it by
// hand, so that nothing needs to sleep for aging, shaping or statistics.
#pragma once

#include <atomic>

#include "base/types.h"

namespace fwd {

namespace detail {
extern std::atomic<u64> held_ticks;  // 0 while the clock runs
}

FWD_INLINE u64 clock_ticks() {
    const u64 held = detail::held_ticks.load(std::memory_order_relaxed);
    return held ? held : __builtin_ia32_rdtsc();
}

// Ticks a second. The host sets it from DPDK's measurement; without that, the first call measures it.
u64 clock_hz();
void set_clock_hz(u64 hz);

// Time from an arbitrary start; never goes back.
double clock_seconds();
u64 clock_usec();

// Nanoseconds since 1970. While the clock is held, this moves only with it.
u64 wall_clock_ns();

// Stops the clock, for good, at the given rate. From then on only advance_clock moves it.
void hold_clock(u64 hz);
void advance_clock(double seconds);
bool clock_is_held();

}  // namespace fwd
