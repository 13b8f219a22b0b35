#include "base/clock.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace fwd {

std::atomic<u64> detail::held_ticks;

namespace {

std::atomic<u64> ticks_per_second;
u64 held_at_ticks;
u64 held_at_wall_ns;

u64 system_ns() {
    return std::chrono::nanoseconds(std::chrono::system_clock::now().time_since_epoch()).count();
}

u64 measure_hz() {
    using std::chrono::steady_clock;
    const auto start = steady_clock::now();
    const u64 start_ticks = __builtin_ia32_rdtsc();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const u64 ticks = __builtin_ia32_rdtsc() - start_ticks;
    return ticks / std::chrono::duration<double>(steady_clock::now() - start).count();
}

}  // namespace

u64 clock_hz() {
    if (ticks_per_second.load(std::memory_order_relaxed) == 0) ticks_per_second = measure_hz();
    return ticks_per_second.load(std::memory_order_relaxed);
}

void set_clock_hz(u64 hz) {
    if (!clock_is_held()) ticks_per_second = hz;
}

double clock_seconds() { return double(clock_ticks()) / clock_hz(); }

u64 clock_usec() { return std::llround(clock_seconds() * 1e6); }

u64 wall_clock_ns() {
    if (!clock_is_held()) return system_ns();
    return held_at_wall_ns + u64((clock_ticks() - held_at_ticks) * 1e9 / clock_hz());
}

void hold_clock(u64 hz) {
    ticks_per_second = hz;
    held_at_wall_ns = system_ns();
    held_at_ticks = 1000 * hz;  // the same in every run, and well after time stamp 0
    detail::held_ticks = held_at_ticks;
}

void advance_clock(double seconds) {
    if (clock_is_held()) detail::held_ticks += std::llround(seconds * clock_hz());
}

bool clock_is_held() { return detail::held_ticks.load(std::memory_order_relaxed) != 0; }

}  // namespace fwd
