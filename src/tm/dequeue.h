// The dequeue job, one part a step: select a queue, take and charge its first bud, hand the bud out.
#pragma once

#include "tm/garbage.h"
#include "tm/shaper.h"
#include "tm/wred.h"

namespace fwd {

// A long ring leads to subports that have left the cache since they joined it.
FWD_INLINE void tm_prefetch_subport(const tm_t& tm, const tm_ring_t& ring) {
    constexpr u16 ahead = 2;
    if (ring.size() > ahead) __builtin_prefetch(&tm.subport[ring.peek(ahead)], 1);
}

// Takes the subport and the queue whose turn it is at the vport off their lists, if it may send.
FWD_INLINE bool tm_select(tm_t& tm, tm_deq_ctx_t& ctx, u8 vp_index) {
    tm_vport_t& vp = tm.vport[vp_index];
    tm_rate_update_vp(tm, vp);
    if (!vp.bucket.open()) return false;

    const u8 stopped = tm.port_fc[vp.port];
    if (!vp.strict.empty() && !(stopped & TM_FC_STRICT)) {
        ctx.sp_index = vp.strict.pop();
        ctx.q_index = tm.subport[ctx.sp_index].strict.pop();
        tm_prefetch_subport(tm, vp.strict);
    } else if (!vp.weighted.empty() && !(stopped & TM_FC_BEST_EFFORT)) {
        ctx.sp_index = vp.weighted.pop();
        ctx.q_index = tm.subport[ctx.sp_index].weighted.pop();
        tm_prefetch_subport(tm, vp.weighted.pos);
    } else {
        return false;
    }
    ctx.vp_index = vp_index;
    ctx.queue = &tm.subport[ctx.sp_index].queue[ctx.q_index];
    __builtin_prefetch(ctx.queue, 1);
    return true;
}

// Part 0: the next vport with work gets its turn. Garbage takes the turns that would go to waste, and
// every fourth one when three quarters of the buds are in use.
FWD_INLINE void tm_dequeue_part_0(tm_t& tm, tm_deq_ctx_t& ctx) {
    ctx.queue = nullptr;
    const bool garbage = tm.busy_vports.contains(tm_garbage_vport);
    const bool pressing =
        garbage && tm.bud_list.free_count() < tm.num_buds / 4 && tm.stats.pipe_step_counter % 4 == 0;
    u8& current = tm.pipe_state.current_vport;
    if (const auto vport = tm.busy_vports.next_shared(tm.served_vports, current); vport && !pressing) {
        current = *vport + 1;
        if (tm_select(tm, ctx, *vport)) return;
    }
    if (garbage) [[unlikely]]
        tm_select(tm, ctx, tm_garbage_vport);
}

FWD_INLINE i64 tm_subport_cost(const tm_subport_t& sp, u16 bytes) {
    return sp.rate ? i64{bytes} << sp.rate_shift : 0;
}

FWD_INLINE void tm_charge_strict(tm_t& tm, const tm_deq_ctx_t& ctx, u16 bytes) {
    // Bounds how long the weighted queues go on paying for an excluded queue that has fallen silent.
    constexpr i64 deepest_debt = -268435454;
    tm_subport_t& sp = tm.subport[ctx.sp_index];
    tm_rate_update_sp(tm, sp);
    if (ctx.queue->rate_mode != TM_Q_RATE_EXCLUDE)
        sp.pri_bucket.credits -= tm_subport_cost(sp, bytes);
    else if (sp.be_bucket.credits >= deepest_debt)
        sp.be_bucket.credits -= tm_subport_cost(sp, bytes);

    if (sp.mark_for_delete) tm_delete_sp(tm, sp, true);
    if (ctx.queue->packet_count) sp.strict.push(ctx.q_index);
    sp.strict_active = false;
    if (!sp.strict.empty()) tm_activate_strict(tm, sp, ctx.sp_index);
}

FWD_INLINE void tm_charge_weighted(tm_t& tm, const tm_deq_ctx_t& ctx, u16 bytes) {
    tm_queue_t& queue = *ctx.queue;
    tm_subport_t& sp = tm.subport[ctx.sp_index];
    auto& round = tm.vport[ctx.vp_index].weighted;
    sp.weighted.charge(queue, bytes);
    round.charge(sp, bytes);
    sp.be_bucket.credits -= tm_subport_cost(sp, bytes);

    if (sp.mark_for_delete) tm_delete_sp(tm, sp, false);
    if (queue.packet_count)
        sp.weighted.requeue(queue, ctx.q_index);
    else
        sp.weighted.leave(queue);

    if (!sp.weighted.empty() && sp.be_bucket.open()) return round.requeue(sp, ctx.sp_index);
    round.leave(sp);
    sp.be_active = false;
    if (!sp.weighted.empty()) tm_wait_for_tokens(tm, sp, ctx.sp_index);
}

// Part 1: the first bud leaves the queue, every level pays for it, and what still has packets is listed
// again.
FWD_INLINE void tm_dequeue_part_1(tm_t& tm, tm_deq_ctx_t& ctx) {
    tm_queue_t& queue = *ctx.queue;
    const u16 bytes = queue.head_total_length;
    ctx.bud_index = queue.head;
    __builtin_prefetch(&tm.bud_list[queue.head]);
    queue.packet_count -= queue.head_packet_count;
    queue.length -= bytes;
    queue.length_delta -= bytes;
    if (queue.packet_count) {
        queue.head = queue.head_next;
        __builtin_prefetch(&tm.bud_list[queue.head]);
    }

    tm_vport_t& vp = tm.vport[ctx.vp_index];
    if (vp.rate) vp.bucket.credits -= bytes;
    if (queue.strict())
        tm_charge_strict(tm, ctx, bytes);
    else
        tm_charge_weighted(tm, ctx, bytes);
    if (vp.idle()) tm.busy_vports.erase(ctx.vp_index);

    const bool news = !queue.packet_count || queue.length_delta < -tm_wred_step;
    const u32 number = ctx.sp_index * tm_subport_queues + ctx.q_index;
    ctx.wred = news ? tm_wred_schedule(tm, queue, number) : tm_wred_ctx_t{};
}

// Part 2: the bud and its successor have arrived.
FWD_INLINE const tm_bud_t& tm_dequeue_part_2(tm_t& tm, const tm_deq_ctx_t& ctx) {
    if (ctx.queue->packet_count) ctx.queue->copy_head(tm.bud_list[ctx.queue->head]);
    tm_wred_finish(ctx.wred);
    const tm_bud_t& bud = tm.bud_list[ctx.bud_index];
    tm.stats.dequeue_bud_counter++;
    tm.stats.dequeue_pkt_counter += bud.packet_count;
    return bud;
}

}  // namespace fwd
