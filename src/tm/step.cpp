// The pipeline step. Each job is cut into parts that run in consecutive steps, and each part asks
// memory for what the next will touch, so that the misses of several jobs overlap.

#include "tm/dequeue.h"
#include "tm/enqueue.h"

namespace fwd {

tm_step_t tm_pipeline_step(tm_t& tm, std::span<const tm_packet_t> packets) {
    constexpr u32 buds_to_admit = 4 * tm_lanes;  // one for every packet that can be under way
    tm_step_t result{.admitted = tm.bud_list.free_count() >= buds_to_admit};

    tm_pipe_state_t& pipe = tm.pipe_state;
    const u64 step = tm.stats.pipe_step_counter;
    const auto at_part = [step](auto& contexts, u64 part) -> auto& {
        return contexts[(step - part) % std::size(contexts)];
    };

    // Last part first: a queue is charged and listed again before the next selection, so that one
    // queue alone can fill every step.
    if (const auto& ctx = at_part(pipe.deq_ctx, 2); ctx.queue) {
        result.deq_bud = &tm_dequeue_part_2(tm, ctx);
        result.deq_port = tm.vport[ctx.vp_index].port;
    }
    if (auto& ctx = at_part(pipe.deq_ctx, 1); ctx.queue) tm_dequeue_part_1(tm, ctx);
    tm_dequeue_part_0(tm, at_part(pipe.deq_ctx, 0));

    tm_enqueue_part_0(tm, at_part(pipe.enq_ctx, 0), packets.first(result.admitted ? packets.size() : 0));
    const auto& entered = at_part(pipe.enq_ctx, 1);
    for (u32 i = 0; i < entered.count; i++) tm_enqueue_part_1(tm, entered.packet[i], *entered.queue[i]);
    const auto& queued = at_part(pipe.enq_ctx, 3);
    for (u32 i = 0; i < queued.count; i++) tm_wred_finish(queued.wred[i]);
    auto& ready = at_part(pipe.enq_ctx, 2);
    for (u32 i = 0; i < ready.count; i++)
        ready.wred[i] = tm_enqueue_part_2(tm, ready.packet[i], *ready.queue[i]);

    tm_rate_update_sp_part_0(tm, at_part(pipe.rate_ctx, 0));
    const auto& waited = at_part(pipe.rate_ctx, 1);
    for (u32 i = 0; i < waited.count; i++) tm_rate_update_sp_part_1(tm, waited.sp_index[i]);

    tm.stats.pipe_step_counter++;
    return result;
}

}  // namespace fwd
