// A one-byte lock for sections of a few instructions. It fits std::lock_guard and std::unique_lock.
#pragma once

#include <atomic>

#include "base/types.h"

namespace fwd {

class spin_lock {
public:
    bool try_lock() { return !held_.exchange(true, std::memory_order_acquire); }

    // Waiters only read, so that they do not pull the cache line from each other.
    void lock() {
        while (!try_lock())
            while (held_.load(std::memory_order_relaxed)) __builtin_ia32_pause();
    }

    void unlock() { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

}  // namespace fwd
