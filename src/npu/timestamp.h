// The time of day, as punted and transmitted packets carry it.
#pragma once

#include "base/clock.h"

namespace fwd {

struct timestamp_st {
    u32 seconds;
    u32 nanoseconds;
};

inline timestamp_st timer_get_timestamp() {
    const u64 now = wall_clock_ns();
    return {u32(now / 1'000'000'000), u32(now % 1'000'000'000)};
}

}  // namespace fwd
