// Telling the WRED table how long the queues are. The egress workers decide from it what to drop; the
// scheduler itself refuses nothing for the length of a queue.
#pragma once

#include "tm/tm.h"

namespace fwd {

// A record is updated when its queue has grown or shrunk by more than this, or has emptied.
inline constexpr i16 tm_wred_step = 4096;

// The workers read the record meanwhile, without a lock: at worst they see a stale length.
__attribute__((no_sanitize("thread"))) inline void tm_wred_update(tm_wred_t& wred, u32 iqlen) {
    constexpr unsigned fraction_bits = 5;
    const i64 whole = i64{wred.aqlen_i} << fraction_bits;
    const i64 average = whole + wred.aqlen_f;
    const unsigned shift = iqlen < whole ? wred.down_w : wred.norm_w;
    const i64 moved = average + (((i64{iqlen} << fraction_bits) - average) >> std::min(shift, 63u));
    if (moved == average && iqlen == wred.iqlen) return;  // leaves the readers' cache line be
    wred.iqlen = iqlen;
    wred.aqlen_i = moved >> fraction_bits;
    wred.aqlen_f = moved % (1 << fraction_bits);
}

// The update is made a step later, when the record has arrived in the cache.
FWD_INLINE tm_wred_ctx_t tm_wred_schedule(const tm_t& tm, tm_queue_t& queue, u32 number) {
    queue.length_delta = 0;
    if (number >= tm.wred.size()) return {};
    __builtin_prefetch(&tm.wred[number], 1);
    return {&tm.wred[number], queue.length};
}

FWD_INLINE void tm_wred_finish(const tm_wred_ctx_t& ctx) {
    if (ctx.record) tm_wred_update(*ctx.record, ctx.iqlen);
}

}  // namespace fwd
