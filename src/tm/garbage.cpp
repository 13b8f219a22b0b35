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
            tm_activate_queue(tm, garbage_number);
        }
        garbage.tail = queue.tail;
        garbage.packet_count += std::exchange(queue.packet_count, 0);
        garbage.length += std::exchange(queue.length, 0);
    }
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

    current = current + 2u < tm.num_subports ? current + 2 : 0;
    __builtin_prefetch(&tm.subport[current]);
    __builtin_prefetch(&tm.subport[current + 1]);
}

}  // namespace fwd
