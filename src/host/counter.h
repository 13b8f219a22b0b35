// A counter that one thread writes and any thread may read. It costs what a plain integer does.
#pragma once

#include <atomic>

#include "base/types.h"

namespace fwd {

class thread_counter {
public:
    FWD_INLINE void operator+=(u64 amount) { set(*this + amount); }
    FWD_INLINE void set(u64 value) { value_.store(value, std::memory_order_relaxed); }
    FWD_INLINE operator u64() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<u64> value_{0};
};

}  // namespace fwd
