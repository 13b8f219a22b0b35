// Shaping: refilling the buckets, and parking subports that are in debt until they may send again.
#pragma once

#include "tm/tm.h"

namespace fwd {

// An unshaped bucket is forgiven its debt, which nothing else would ever pay off.
FWD_INLINE void tm_rate_update_vp(const tm_t& tm, tm_vport_t& vp) {
    const i64 tokens = tm_earn(vp.rate, vp.timestamp, tm.current_time_vp);
    if (!vp.rate) vp.bucket.credits = 0;
    if (tokens) vp.bucket.fill(tokens);
}

// Only what overflows the priority bucket reaches the best-effort one.
FWD_INLINE void tm_rate_update_sp(const tm_t& tm, tm_subport_t& sp) {
    const i64 tokens = tm_earn(sp.rate, sp.timestamp, tm.current_time_sp);
    if (!sp.rate) sp.pri_bucket.credits = sp.be_bucket.credits = 0;
    if (!tokens) return;
    if (const i64 overflow = sp.pri_bucket.fill(tokens)) sp.be_bucket.fill(overflow);
}

FWD_INLINE void tm_wait_for_tokens(tm_t& tm, tm_subport_t& sp, u16 sp_index) {
    if (!sp.rate_active) tm.rate_list.push(sp_index);
    sp.rate_active = true;
}

// Both are for a subport that has packets of the class and is not active in it.
FWD_INLINE void tm_activate_strict(tm_t& tm, tm_subport_t& sp, u16 sp_index) {
    if (!sp.pri_bucket.open()) return tm_wait_for_tokens(tm, sp, sp_index);
    tm.vport[sp.vport_index].strict.push(sp_index);
    tm.busy_vports.insert(sp.vport_index);
    sp.strict_active = true;
}

FWD_INLINE void tm_activate_weighted(tm_t& tm, tm_subport_t& sp, u16 sp_index) {
    if (!sp.be_bucket.open()) return tm_wait_for_tokens(tm, sp, sp_index);
    tm.vport[sp.vport_index].weighted.join(sp_index);
    tm.busy_vports.insert(sp.vport_index);
    sp.be_active = true;
}

// Rate part 0: takes a subport off the rate list; a further one for every 250 that wait.
FWD_INLINE void tm_rate_update_sp_part_0(tm_t& tm, tm_sp_rate_ctx_t& ctx) {
    constexpr u32 backlog_per_lane = 250;
    for (ctx.count = 0; ctx.count < tm_lanes && tm.rate_list.size() > ctx.count * backlog_per_lane;) {
        const u16 sp_index = ctx.sp_index[ctx.count++] = tm.rate_list.pop();
        __builtin_prefetch(&tm.subport[sp_index], 1);
    }
}

// Rate part 1: the subport returns to its vport in each class that has tokens now, or waits on.
FWD_INLINE void tm_rate_update_sp_part_1(tm_t& tm, u16 sp_index) {
    tm_subport_t& sp = tm.subport[sp_index];
    tm_rate_update_sp(tm, sp);
    sp.rate_active = false;
    if (!sp.be_active && !sp.weighted.empty()) tm_activate_weighted(tm, sp, sp_index);
    if (!sp.strict_active && !sp.strict.empty()) tm_activate_strict(tm, sp, sp_index);
}

}  // namespace fwd
