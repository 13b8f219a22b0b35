// Waiting for another thread, which may need this very core to get on.
#pragma once

#include <atomic>

#include <sched.h>

namespace fwd {

template <class Condition>
void wait_until(Condition done) {
    constexpr unsigned SPINS_BEFORE_YIELDING = 256;
    for (unsigned spins = 0; !done(); spins++)
        spins < SPINS_BEFORE_YIELDING ? __builtin_ia32_pause() : void(sched_yield());
}

class spin_lock {
public:
    void lock() {
        while (held_.exchange(true, std::memory_order_acquire))
            wait_until([this] { return !held_.load(std::memory_order_relaxed); });
    }
    void unlock() { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

}  // namespace fwd
