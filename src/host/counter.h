// A counter that one thread writes and any thread may read. It costs what a plain integer does.
#pragma once

#include <atomic>

#include "base/types.h"

namespace fwd {

class thread_counter {
public:
    FWD_INLINE void operator+=(u64 amount) {
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
        // The compiler keeps a relaxed load and store apart, three instructions where a plain integer takes
        // one. A single add to memory is what the one writer needs: a reader sees the value before it or
        // after, whole, as from the store.
        asm("addq %1, %0" : "+m"(value_) : "er"(amount));
#else
        set(*this + amount);
#endif
    }
    FWD_INLINE void set(u64 value) { value_.store(value, std::memory_order_relaxed); }
    FWD_INLINE operator u64() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<u64> value_{0};
};

}  // namespace fwd
