// The token bucket of the shapers. Its owner may send while it is not in debt, and pays afterwards.
#pragma once

#include <algorithm>

#include "base/types.h"

namespace fwd {

// Packed, so that a subport's two buckets and all else that schedules it share one cache line.
struct [[gnu::packed]] alignas(4) tm_bucket_t {
    i64 credits = 0;
    u32 clip = 0;

    bool open() const { return credits >= 0; }

    // Returns the tokens that did not fit.
    i64 fill(i64 tokens) {
        const i64 overflow = std::max<i64>(credits + tokens - clip, 0);
        credits += tokens - overflow;
        return overflow;
    }
};

// The tokens earned at `rate` a tick from `timestamp` to `now`, which becomes the new time stamp.
FWD_INLINE i64 tm_earn(u32 rate, u64& timestamp, u64 now) {
    constexpr u64 longest = 1 << 30;  // keeps the product in range after any time of idleness
    const u64 ticks = std::min(now - timestamp, longest);
    timestamp = now;
    return ticks * rate;
}

}  // namespace fwd
