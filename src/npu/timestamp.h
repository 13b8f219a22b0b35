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

// Seconds since 1900, and in place of the nanoseconds a binary fraction of a second.
inline timestamp_st get_ntp_timestamp() {
    constexpr u32 seconds_before_1970 = 2'208'988'800;
    const timestamp_st now = timer_get_timestamp();
    return {now.seconds + seconds_before_1970, u32((u64{now.nanoseconds} << 32) / 1'000'000'000)};
}

}  // namespace fwd
