/*
 * Moves the packets of deleted subports to the garbage queue by relinking their chains, clears the
 * marks of subports that have emptied, and collects what is left when an instance ends. It works
 * on the same queues and lists as the pipeline step, so it must not run at the same time as one.
 */
#include "tm/garbage.h"

#include "tm/enqueue.h"

namespace fwd {

void tm_delete_sp(tm_t& tm, tm_subport_t& sp, bool strict) {
    const u32 garbage_number = tm.num_subports * tm_subport_queues;
    tm_queue_t& garbage = tm.queue(garbage_number);
    for (tm_queue_t& queue : sp.queue) {
        if (queue.strict() != strict || !queue.packet_count) continue;
        if (garbage.packet_count) {
            tm.bud_list[garbage.tail].next = queue.head;
        } else {
            garbage.head = queue.head;
            // Only when garbage was empty; otherwise its queue is already listed, or is about to
            // be.
            tm_activate_queue(tm, garbage_number);
        }
        garbage.tail = queue.tail;
        // The zeroed count also tells the charging caller not to list the queue again.
        garbage.packet_count += std::exchange(queue.packet_count, 0);
        garbage.length += std::exchange(queue.length, 0);
    }
    // The garbage queue's copy of its head may lack a successor that was linked just now.
    if (garbage.packet_count) garbage.copy_head(tm.bud_list[garbage.head]);

    if (strict)
        sp.strict = {};
    else
        sp.weighted.pos = sp.weighted.neg = {};
}

void tm_pipeline_step_del_subport(tm_t& tm) {
    u16& current = tm.pipe_state.current_subport;
    for (tm_subport_t& sp : std::span(&tm.subport[current], 2))
        if (sp.mark_for_delete && sp.idle()) sp.mark_for_delete = false;

    // With 5 subports the pairs start at 0, 2 and 4; the last takes in the garbage subport, so it
    // stays within the array.
    current = current + 2u < tm.num_subports ? current + 2 : 0;
    __builtin_prefetch(&tm.subport[current]);
    __builtin_prefetch(&tm.subport[current + 1]);
}

std::vector<u32> tm_destroy(tm_t& tm) {
    std::vector<u32> held;
    const auto take = [&](const tm_bud_t& bud) {
        held.insert(held.end(), bud.packets().begin(), bud.packets().end());
        return bud.packet_count;
    };
    if (tm_is_idle(tm)) return held;

    // With every port stopped, a few steps leave no packet between two parts of a job.
    std::ranges::fill(tm.port_fc, TM_FC_ALL);
    for (size_t n = 0; n < std::size(tm.pipe_state.enq_ctx); n++)
        if (const tm_bud_t* bud = tm_pipeline_step(tm).deq_bud) take(*bud);

    // One more than num_subports, to include the garbage queue.
    for (tm_subport_t& sp : std::span(tm.subport, tm.num_subports + 1))
        for (tm_queue_t& queue : sp.queue)
            for (; queue.packet_count; queue.head = tm.bud_list[queue.head].next)
                queue.packet_count -= take(tm.bud_list[queue.head]);
    return held;
}

}  // namespace fwd
